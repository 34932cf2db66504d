#pragma once
// The request the relay sends to the model's API, built field by field from what the tutor
// may ask: the gateway's own model, a reply no longer than the tutor's longest, the
// tutor's system text, its messages of text and page pictures, its effort, and a streamed
// answer. The key behind the relay pays for tutor replies and nothing else, so anything
// the tutor never sends (tools, thinking, metadata, stop sequences, a temperature,
// pictures by address, keys nobody knows) is refused rather than quietly dropped: the
// app never sends them, and whoever does learns at once that the gateway will not relay
// them. The app's "fallbacks" names no field of the model's API and is left behind.
//
// Pure: no I/O, so every rule is a line of a table test.

#include "tutor/Claude.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <variant>

namespace nolby::service {

// The model asked for when the gateway is not told another (`--model`), and the longest
// reply, in tokens, the tutor asks for: the tutor's own.
inline constexpr const char* kDefaultModel = Claude::modelId;
inline constexpr int64_t kTutorMaxTokens = Claude::maxReplyTokens;

// The body for the model's API, or why the request is refused (a sentence for a 400).
// `model` replaces whatever model was asked for; `maxTokens` caps "max_tokens".
std::variant<nlohmann::json, std::string> upstreamBody(const nlohmann::json& asked, const std::string& model,
                                                       int64_t maxTokens = kTutorMaxTokens);

}  // namespace nolby::service
