// How a streamed reply of the model's API ended, read from its bytes cut anywhere.
#include "StreamScanner.h"

#include "support/StandInModel.h"

#include <gtest/gtest.h>

using namespace nolby::service;
using nolby::testing::StandInModel;

namespace {

// Puts the events back into one byte stream, as a reply would arrive.
std::string joined(const std::vector<std::string>& events) {
    std::string all;
    for (const std::string& e : events) all += e;
    return all;
}

// The scanner after the bytes, fed in pieces of `size`.
StreamScanner scanned(const std::string& bytes, size_t size) {
    // Each piece is `size` bytes except the last: 10 bytes in pieces of 7 are fed as 7 and 3.
    // Empty bytes feed nothing.
    StreamScanner s;
    for (size_t at = 0; at < bytes.size(); at += size) s.feed(std::string_view(bytes).substr(at, size));
    return s;
}

// Turns each LF into CR LF, so both kinds of line end are checked to read alike.
std::string crlf(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

}  // namespace

TEST(StreamScanner, TellsHowAReplyEndedWhereverItsBytesAreCut) {
    const std::string text = "{\"t\":\"p\",\"text\":\"Half of a half is a quarter.\"}\n";
    // Overload keeps the first five events and then errors, and broken drops the reply's last
    // event.
    std::vector<std::string> overload = StandInModel::reply(text);
    overload.resize(5);
    overload.push_back(StandInModel::error());
    std::vector<std::string> broken = StandInModel::reply(text);
    broken.resize(broken.size() - 1);
    std::vector<std::string> stopThenError = StandInModel::reply(text);
    stopThenError.push_back(StandInModel::error("api_error", "x"));
    struct Case {
        const char* name;
        std::string bytes;
        bool ended;
        std::string stopReason;
        // No error expected is `nullopt`; an error event that names no type is expected to give an
        // empty string.
        std::optional<std::string> error;
        std::string first;
    };
    const Case cases[] = {
        {"whole", joined(StandInModel::reply(text)), true, "end_turn", std::nullopt, "message_start"},
        {"whole, CR LF", crlf(joined(StandInModel::reply(text))), true, "end_turn", std::nullopt, "message_start"},
        {"cut at its length", joined(StandInModel::reply(text, "max_tokens")), true, "max_tokens", std::nullopt, "message_start"},
        {"refused", joined(StandInModel::reply(text, "refusal")), true, "refusal", std::nullopt, "message_start"},
        {"overloaded mid-way", joined(overload), false, "", "overloaded_error", "message_start"},
        {"opening overload", StandInModel::error(), false, "", "overloaded_error", "error"},
        {"error after the stop", joined(stopThenError), false, "end_turn", "api_error", "message_start"},
        {"without its stop", joined(broken), false, "end_turn", std::nullopt, "message_start"},
        {"bare error", "event: error\ndata: {\"type\":\"error\"}\n\n", false, "", "", "error"},
    };
    // Every case is fed one byte at a time, in pieces of 7 and 64, and whole, so no result may
    // depend on where a cut falls.
    for (const Case& c : cases)
        for (size_t size : {size_t(1), size_t(7), size_t(64), c.bytes.size()}) {
            const StreamScanner s = scanned(c.bytes, size);
            EXPECT_EQ(s.ended(), c.ended) << c.name << " in pieces of " << size;
            EXPECT_EQ(s.stopReason(), c.stopReason) << c.name;
            EXPECT_EQ(s.error(), c.error) << c.name;
            EXPECT_EQ(s.first(), c.first) << c.name;
        }
}

TEST(StreamScanner, OnlyWholeDataLinesCount) {
    StreamScanner s;
    // A comment line, an event line and a data line that is not JSON count for nothing, and the
    // stop line has no newline yet.
    s.feed(": a comment\nevent: message_stop\n\ndata: not json\ndata: {\"type\":\"message_stop\"");
    EXPECT_FALSE(s.stopped());  // the line has not ended
    EXPECT_EQ(s.events(), 0u);
    s.feed("}\n");
    EXPECT_TRUE(s.stopped());
    EXPECT_EQ(s.events(), 1u);

    StreamScanner huge;
    // A line longer than `kLineMax` is skipped even though it holds a stop, and the next short
    // line is still read.
    huge.feed("data: {\"type\":\"message_stop\",\"x\":\"" + std::string(StreamScanner::kLineMax, 'x') + "\"}\n");
    EXPECT_EQ(huge.events(), 0u);  // skipped unread
    huge.feed("data: {\"type\":\"message_stop\"}\n");
    EXPECT_TRUE(huge.stopped());
}
