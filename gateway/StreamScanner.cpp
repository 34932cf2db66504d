/*
 * Joins the streamed bytes into lines across feed calls, keeping the partial line, the overlong
 * flag and a pending CR between pieces, then reads each "data:" line as a JSON event.
 */
#include "StreamScanner.h"

#include "ink/J.h"

namespace nolby::service {

void StreamScanner::feed(std::string_view bytes) {
    for (char c : bytes) {
        // A CR that ended a line, even at the end of the previous piece, makes this LF end
        // nothing.
        if (c == '\n' && afterCr_) {
            afterCr_ = false;
            continue;
        }
        afterCr_ = c == '\r';
        if (c == '\n' || c == '\r') {
            if (!overlong_) line(line_);
            line_.clear();
            overlong_ = false;
            continue;
        }
        if (overlong_) continue;
        // At kLineMax bytes the line is dropped, and every byte up to its end is ignored.
        if (line_.size() >= kLineMax) {
            overlong_ = true;
            line_.clear();
            continue;
        }
        line_ += c;
    }
}

void StreamScanner::line(std::string_view line) {
    constexpr std::string_view data = "data:";
    if (line.substr(0, data.size()) != data) return;
    std::optional<J> event = J::parse(line.substr(data.size()));
    if (!event) return;
    const std::string type = event->str("type", "");
    // Only lines that parse as JSON count as events.
    if (events_++ == 0) first_ = type;
    if (type == "message_delta" && !stopped_) {
        // A delta without a stop reason keeps the one already held.
        if (std::optional<J> delta = event->obj("delta")) stopReason_ = delta->str("stop_reason", stopReason_);
    } else if (type == "message_stop") {
        stopped_ = true;
    } else if (type == "error" && !error_) {
        // The app fails a reply on an error event wherever it comes, so the first one
        // counts wherever it comes too.
        std::optional<J> error = event->obj("error");
        error_ = error ? error->str("type", "") : "";
    }
}

}  // namespace nolby::service
