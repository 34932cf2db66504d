// The server-sent events of a streamed reply, one line at a time.
#include "tutor/Claude.h"

#include "ink/J.h"

namespace nolby {

namespace {

// Only spaces and tabs are removed, from both ends; other whitespace stays for the parser.
std::string_view trimSpacesAndTabs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

// Only "data:" lines count: event names, comments, blank lines and payloads that do not parse are
// skipped. Once a failure is set, later lines change nothing, so the first error is kept.
void Claude::Events::line(std::string_view line) {
    if (failure_) return;
    constexpr std::string_view data = "data:";
    if (line.substr(0, data.size()) != data) return;
    std::optional<J> event = J::parse(trimSpacesAndTabs(line.substr(data.size())));
    if (!event) return;
    const std::string type = event->str("type", "");
    if (type == "message_start") {
        std::optional<J> message = event->obj("message");
        std::optional<J> usage = message ? message->obj("usage") : std::nullopt;
        if (!usage) return;
        // Missing counts read as 0.
        usage_.input = usage->int_("input_tokens", 0);
        usage_.cacheRead = usage->int_("cache_read_input_tokens", 0);
        usage_.cacheWrite = usage->int_("cache_creation_input_tokens", 0);
    } else if (type == "content_block_delta") {
        std::optional<J> delta = event->obj("delta");
        if (delta && delta->str("type", "") == "text_delta" && onText_) onText_(delta->str("text", ""));
    } else if (type == "message_delta") {
        if (std::optional<J> delta = event->obj("delta")) {
            // A delta without a stop reason keeps the previous one. Reaching the token limit or
            // the context window marks the usage as cut.
            stopReason_ = delta->str("stop_reason", stopReason_);
            usage_.cut = stopReason_ == "max_tokens" || stopReason_ == "model_context_window_exceeded";
            if (std::optional<J> details = delta->obj("stop_details")) category_ = details->str("category", "");
        }
        // A missing output count keeps the last one seen.
        if (std::optional<J> usage = event->obj("usage")) usage_.output = usage->int_("output_tokens", usage_.output);
    } else if (type == "error") {
        std::optional<J> error = event->obj("error");
        // An error event without an error object still fails, with "stream error".
        failure_ = Failure::api(error ? error->str("message", "") : "stream error");
    }
}

std::optional<Claude::Failure> Claude::Events::outcome() const {
    if (failure_) return failure_;
    // An empty category is reported as "refusal".
    if (stopReason_ == "refusal") return Failure::refused(category_.empty() ? "refusal" : category_);
    // A stream that ends without a stop reason broke off: what came is not the whole reply.
    if (stopReason_.empty()) return Failure::api(cutOff);
    // Only a stream with a stop reason other than "refusal" and no error comes back as none.
    return std::nullopt;
}

}  // namespace nolby
