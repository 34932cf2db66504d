/*
 * Checks a tutor's JSON request and rebuilds it, field by field, into the body sent to the model's
 * API. Each helper throws Refused at the first value out of shape, and the message carries a
 * dotted path such as messages[2].content[0].source.type. upstreamBody catches it and returns that
 * sentence instead of a body. Because the output is built fresh instead of copied, a key the
 * checks accept but never copy, such as "fallbacks", does not reach the API.
 */
#include "UpstreamBody.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace nolby::service {

namespace {

using json = nlohmann::json;

// Why a request is refused; thrown inside this file only.
struct Refused {
    // One sentence, path first, that the caller can send back as it stands.
    std::string why;
};

// Joins the place and the reason, so refuse("\"model\"", "must be a string") yields "\"model\"
// must be a string".
[[noreturn]] void refuse(const std::string& where, const std::string& why) { throw Refused{where + " " + why}; }

// Every key of `o` is one of `known`.
void onlyKnown(const json& o, const std::string& where, const std::set<std::string>& known) {
    // At the top level `where` is empty, so a stray key is quoted alone ("\"tools\""). Deeper down
    // it gets its path ("\"messages[0].name\"").
    for (const auto& [key, value] : o.items())
        if (!known.count(key)) refuse("\"" + (where.empty() ? key : where + "." + key) + "\"", "is no part of a tutor's request");
}

const json& objectAt(const json& v, const std::string& where) {
    if (!v.is_object()) refuse(where, "must be an object");
    return v;
}

// A missing key and a value of the wrong type are refused with the same words.
std::string stringAt(const json& o, const char* key, const std::string& where) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) refuse(where + "." + key, "must be a string");
    return it->get<std::string>();
}

// {"type": "ephemeral"}: the one kind of caching the tutor asks for.
json cacheControl(const json& v, const std::string& where) {
    objectAt(v, where);
    onlyKnown(v, where, {"type"});
    // Only the type is carried over, so the result is always exactly {"type": "ephemeral"}.
    if (stringAt(v, "type", where) != "ephemeral") refuse(where + ".type", "must be \"ephemeral\"");
    return {{"type", "ephemeral"}};
}

json textBlock(const json& b, const std::string& where) {
    onlyKnown(b, where, {"type", "text", "cache_control"});
    json out = {{"type", "text"}, {"text", stringAt(b, "text", where)}};
    if (b.contains("cache_control")) out["cache_control"] = cacheControl(b["cache_control"], where + ".cache_control");
    return out;
}

// A picture sent as its bytes; one by address would have the model's API fetch it.
json imageBlock(const json& b, const std::string& where) {
    onlyKnown(b, where, {"type", "source", "cache_control"});
    const std::string at = where + ".source";
    // Presence is checked first because indexing a const nlohmann json with an absent key is not
    // allowed.
    if (!b.contains("source")) refuse(at, "must be an object");
    const json& source = objectAt(b["source"], at);
    onlyKnown(source, at, {"type", "media_type", "data"});
    if (stringAt(source, "type", at) != "base64") refuse(at + ".type", "must be \"base64\": pictures go as their bytes");
    static const std::set<std::string> media = {"image/png", "image/jpeg", "image/gif", "image/webp"};
    const std::string type = stringAt(source, "media_type", at);
    // The media type must be one of these four, compared exactly as written.
    if (!media.count(type)) refuse(at + ".media_type", "must be a PNG, JPEG, GIF or WebP picture");
    json out = {{"type", "image"}, {"source", {{"type", "base64"}, {"media_type", type}, {"data", stringAt(source, "data", at)}}}};
    if (b.contains("cache_control")) out["cache_control"] = cacheControl(b["cache_control"], where + ".cache_control");
    return out;
}

json content(const json& c, bool pictures, const std::string& where) {
    // A plain string passes unchanged, even an empty one. A list must hold at least one block.
    if (c.is_string()) return c;
    if (!c.is_array() || c.empty()) refuse(where, "must be a text or a list of blocks");
    json out = json::array();
    for (size_t i = 0; i < c.size(); ++i) {
        const std::string at = where + "[" + std::to_string(i) + "]";
        const json& block = objectAt(c[i], at);
        const std::string type = stringAt(block, "type", at);
        if (type == "text") out.push_back(textBlock(block, at));
        else if (type == "image" && pictures) out.push_back(imageBlock(block, at));
        else refuse(at, pictures ? "must be text or a picture" : "must be text");
    }
    return out;
}

json system(const json& s) {
    // Unlike content(), an empty list is not refused here; it yields an empty list.
    if (s.is_string()) return s;
    if (!s.is_array()) refuse("system", "must be a text or a list of text blocks");
    json out = json::array();
    for (size_t i = 0; i < s.size(); ++i) {
        const std::string at = "system[" + std::to_string(i) + "]";
        const json& block = objectAt(s[i], at);
        // textBlock() does not check "type" itself, so a non-text block is turned away here first.
        if (stringAt(block, "type", at) != "text") refuse(at, "must be text");
        out.push_back(textBlock(block, at));
    }
    return out;
}

json messages(const json& m) {
    if (!m.is_array() || m.empty()) refuse("messages", "must be a list of at least one message");
    json out = json::array();
    for (size_t i = 0; i < m.size(); ++i) {
        const std::string at = "messages[" + std::to_string(i) + "]";
        const json& message = objectAt(m[i], at);
        onlyKnown(message, at, {"role", "content"});
        const std::string role = stringAt(message, "role", at);
        if (role != "user" && role != "assistant") refuse(at + ".role", "must be \"user\" or \"assistant\"");
        // Checked here so that a missing content gets its own words instead of content()'s.
        if (!message.contains("content")) refuse(at + ".content", "is missing");
        // The learner's pages come with the learner's messages.
        out.push_back({{"role", role}, {"content", content(message["content"], role == "user", at + ".content")}});
    }
    return out;
}

// The bound is checked on the double value before converting to int64_t. A huge value such as 1e30
// is therefore clamped to `most` and never converted. For example, 2048.0 is accepted, 2.5 and 0
// are refused, and 100000 with most 4096 gives 4096.
int64_t maxTokensOf(const json& v, int64_t most) {
    const bool whole = v.is_number_integer() || v.is_number_unsigned() ||
                       (v.is_number_float() && std::isfinite(v.get<double>()) && std::trunc(v.get<double>()) == v.get<double>());
    if (!whole || v.get<double>() < 1) refuse("\"max_tokens\"", "must be a whole number of at least 1");
    return v.get<double>() >= static_cast<double>(most) ? most : v.get<int64_t>();
}

json outputConfig(const json& v) {
    objectAt(v, "output_config");
    onlyKnown(v, "output_config", {"effort"});
    json out = json::object();
    if (v.contains("effort")) {
        // An empty output_config yields {} with no effort.
        static const std::set<std::string> efforts = {"low", "medium", "high", "xhigh", "max"};
        const std::string effort = stringAt(v, "effort", "output_config");
        if (!efforts.count(effort)) refuse("output_config.effort", "must be low, medium, high, xhigh or max");
        out["effort"] = effort;
    }
    return out;
}

}  // namespace

std::variant<json, std::string> upstreamBody(const json& asked, const std::string& model, int64_t maxTokens) {
    try {
        if (!asked.is_object()) refuse("The request", "must be a JSON object");
        // "fallbacks" passes this check but is never copied into `out`.
        onlyKnown(asked, "", {"model", "max_tokens", "stream", "system", "messages", "output_config", "fallbacks"});
        // A model may be named but must be a string; whatever it names is replaced by `model`.
        if (asked.contains("model") && !asked["model"].is_string()) refuse("\"model\"", "must be a string");
        // An absent "stream" is allowed; the body always asks for streaming.
        if (asked.contains("stream") && asked["stream"] != true) refuse("\"stream\"", "must be true: replies are streamed");
        if (!asked.contains("messages")) refuse("\"messages\"", "is missing");
        json out = {{"model", model},
                    {"max_tokens", asked.contains("max_tokens") ? maxTokensOf(asked["max_tokens"], maxTokens) : maxTokens},
                    {"stream", true},
                    {"messages", messages(asked["messages"])}};
        if (asked.contains("system")) out["system"] = system(asked["system"]);
        if (asked.contains("output_config")) out["output_config"] = outputConfig(asked["output_config"]);
        return out;
    } catch (const Refused& r) {
        // The refusal becomes the string alternative of the variant.
        return r.why;
    }
}

}  // namespace nolby::service
