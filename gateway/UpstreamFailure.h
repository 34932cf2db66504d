#pragma once
// What the app is told when the model's API would not give a reply: a JSON body
// {"error": kind, "message": text} with the gateway's own status, never the API's (its
// 429 and 503 are not the learner's allowance). The kind says what can be done about it:
//   "key"        the API turned the gateway's key down (401, 403): its owner must mend it
//   "no-key"     the gateway relays but was given no key
//   "too-large"  the request is more than the API takes (413, or a 400 about size): a
//                page too big to send
//   "request"    the gateway will not relay the request as it is (400, its own words)
//   "model"      anything else the API answered, once retries are spent
//   "unreachable" the API could not be reached
// The message says it in the gateway's words, quoting the API's at most in a short
// excerpt with anything like a key hidden.

#include <nlohmann/json.hpp>

#include <string>

namespace nolby::service {

// The failure body for an answer of the API with `status` and `body`, the gateway's key
// being `key`.
nlohmann::json upstreamFailure(int status, const std::string& body, const std::string& key);
// A failure body of the given kind and message.
nlohmann::json failureBody(const std::string& kind, const std::string& message);

}  // namespace nolby::service
