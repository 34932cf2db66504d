// A streamed reply's buffer between its producer and the connection: what the connection
// reads, when it is put aside and woken, when the producer is held back and let go on.
#include "HttpStream.h"

#include <gtest/gtest.h>

using namespace nolby::service;

namespace {

// Reads like the connection: returns what came and how the read ended.
struct Reader {
    HttpStream& stream;
    int asides = 0;
    HttpStream::Read read(std::string& out, size_t max = 1 << 20) {
        std::string buffer(max, '\0');
        size_t n = 0;
        const HttpStream::Read r = stream.read(buffer.data(), max, n, [&] {
            ++asides;
            return true;
        });
        out.append(buffer, 0, n);
        return r;
    }
};

}  // namespace

TEST(HttpStream, BytesComeOutInOrderTogetherOrPieceByPiece) {
    for (bool keepPieces : {false, true}) {
        HttpStream stream(keepPieces);
        Reader reader{stream};
        stream.write("abc");
        stream.write("defg");
        stream.write("h");
        std::string out;
        std::vector<std::string> reads;
        while (reader.read(out, 5) == HttpStream::Read::bytes) reads.push_back(std::exchange(out, ""));
        if (keepPieces) EXPECT_EQ(reads, (std::vector<std::string>{"abc", "defg", "h"}));
        else EXPECT_EQ(reads, (std::vector<std::string>{"abcde", "fgh"}));
        EXPECT_EQ(reader.asides, 1);  // nothing left: put aside
    }
}

TEST(HttpStream, AnEmptyStreamPutsTheConnectionAsideUntilAWriteOrItsEndWakesItOnce) {
    HttpStream stream;
    int wakes = 0;
    stream.attach([&] { ++wakes; });
    Reader reader{stream};
    std::string out;
    EXPECT_EQ(reader.read(out), HttpStream::Read::wait);
    EXPECT_EQ(reader.asides, 1);
    stream.write("x");
    stream.write("y");  // already woken
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(reader.read(out), HttpStream::Read::bytes);
    EXPECT_EQ(out, "xy");
    EXPECT_EQ(reader.read(out), HttpStream::Read::wait);
    stream.end();
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(reader.read(out), HttpStream::Read::done);
    EXPECT_FALSE(stream.write("late"));  // the body has ended
}

TEST(HttpStream, AFullStreamHoldsItsProducerBackUntilTheReaderDrainsIt) {
    HttpStream stream;
    int rooms = 0;
    stream.onRoom([&] { ++rooms; });
    const std::string piece(4096, 'p');
    size_t written = 0;
    while (!stream.full()) {
        stream.write(piece);
        written += piece.size();
    }
    EXPECT_EQ(written, HttpStream::kHigh);
    Reader reader{stream};
    std::string out;
    reader.read(out, HttpStream::kHigh - HttpStream::kLow);  // down to the low mark: not yet
    EXPECT_EQ(rooms, 0);
    reader.read(out, 1);
    EXPECT_EQ(rooms, 1);
    reader.read(out, 1);
    EXPECT_EQ(rooms, 1);  // once a filling
}

TEST(HttpStream, ACutStreamSendsWhatItHeldThenBreaksAndIsReportedCut) {
    HttpStream stream;
    std::optional<std::pair<HttpStream::End, size_t>> finished;
    stream.onFinish([&](HttpStream::End end, size_t taken) { finished = {end, taken}; });
    stream.write("held");
    stream.cut();
    Reader reader{stream};
    std::string out;
    EXPECT_EQ(reader.read(out), HttpStream::Read::bytes);
    EXPECT_EQ(reader.read(out), HttpStream::Read::broken);
    EXPECT_EQ(out, "held");
    EXPECT_FALSE(stream.finish(HttpStream::End::early));  // the connection sees the cut as an error
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->first, HttpStream::End::cut);
    EXPECT_EQ(finished->second, 4u);
}

TEST(HttpStream, FinishingClosesTheStreamOnceAndSaysWhetherTheConnectionWaits) {
    HttpStream stream;
    int finishes = 0;
    stream.onFinish([&](HttpStream::End end, size_t) {
        ++finishes;
        EXPECT_EQ(end, HttpStream::End::stopped);
    });
    Reader reader{stream};
    std::string out;
    EXPECT_EQ(reader.read(out), HttpStream::Read::wait);
    EXPECT_TRUE(stream.finish(HttpStream::End::stopped));  // it waits: wake it to see the end
    EXPECT_FALSE(stream.finish(HttpStream::End::early));
    EXPECT_EQ(finishes, 1);
    EXPECT_TRUE(stream.closed());
    EXPECT_FALSE(stream.write("gone"));
    EXPECT_EQ(reader.read(out), HttpStream::Read::broken);
}

// A body the producer ended or cut is settled as the connection takes that end, before the
// client is sent it: a stop coming after (the service ending) changes nothing.
TEST(HttpStream, AnEndedOrCutBodyIsSettledAsTheConnectionTakesItsEnd) {
    struct Case {
        bool cut;
        HttpStream::Read last;
        HttpStream::End end;
    };
    for (const Case& c : {Case{false, HttpStream::Read::done, HttpStream::End::complete},
                          Case{true, HttpStream::Read::broken, HttpStream::End::cut}}) {
        SCOPED_TRACE(c.cut ? "cut" : "ended");
        HttpStream stream;
        std::vector<std::pair<HttpStream::End, size_t>> finished;
        stream.onFinish([&](HttpStream::End end, size_t taken) { finished.emplace_back(end, taken); });
        stream.write("whole");
        if (c.cut) stream.cut();
        else stream.end();
        Reader reader{stream};
        std::string out;
        EXPECT_EQ(reader.read(out), HttpStream::Read::bytes);
        EXPECT_TRUE(finished.empty());  // the end is still to be taken
        EXPECT_EQ(reader.read(out), c.last);
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished[0], std::make_pair(c.end, size_t{5}));
        EXPECT_FALSE(stream.finish(HttpStream::End::stopped));
        EXPECT_EQ(finished.size(), 1u);
        EXPECT_TRUE(stream.closed());
    }
}
