#pragma once
// Watches the bytes of a streamed reply of the model's API as they pass through, piece by
// piece, cut anywhere: how many events came, what the first one was, and how the reply
// ended: with its "message_stop" (and the stop reason its "message_delta" gave), or with
// an "error" event (and that error's type, "overloaded_error" and the like). The gateway
// charges a reply only once it ended well, and the relay asks again when the first event
// is an overload.
//
// Lines may end in LF, CR LF or CR; only "data:" lines are read, each one event. A line
// longer than kLineMax is not an event the relay needs to see, and is skipped unread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nolby::service {

class StreamScanner {
public:
    static constexpr size_t kLineMax = 1 << 20;

    void feed(std::string_view bytes);

    size_t events() const { return events_; }
    // The type of the first event; empty before one came.
    const std::string& first() const { return first_; }
    // "message_stop" came.
    bool stopped() const { return stopped_; }
    // The reply ended as it should: "message_stop" came, and no error anywhere.
    bool ended() const { return stopped_ && !error_; }
    const std::string& stopReason() const { return stopReason_; }
    // An "error" event came: its error's type ("" when it named none).
    const std::optional<std::string>& error() const { return error_; }

private:
    void line(std::string_view line);

    std::string line_;
    bool overlong_ = false;
    bool afterCr_ = false;  // the last byte was a CR: an LF right after it ends no new line
    size_t events_ = 0;
    std::string first_;
    bool stopped_ = false;
    std::string stopReason_;
    std::optional<std::string> error_;
};

}  // namespace nolby::service
