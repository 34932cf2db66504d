// The checks of a request's head that are the service's own, over its fields: how its body
// is framed and whether its fields are well formed.
#include "HttpMessages.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace nolby::service;

namespace {

// A head with these fields ("Name: value" lines), read as the gateway reads them.
HttpRequest head(const std::string& lines) {
    HttpRequest r;
    r.method = "POST";
    r.path = "/";
    r.version = "HTTP/1.1";
    r.headers = headFields("POST / HTTP/1.1\r\n" + lines + "\r\n");
    return r;
}

}  // namespace

TEST(HttpMessages, BodiesAreFramedByOneLengthOrByChunks) {
    struct Case {
        std::string fields;
        int status;  // 0: framed
        bool chunked;
        size_t length;
    };
    const Case cases[] = {
        {"", 0, false, 0},  // a bodiless POST: an empty body
        {"Content-Length: 12\r\n", 0, false, 12},
        {"Content-Length: 12\r\nContent-Length: 12\r\n", 0, false, 12},
        {"Content-Length: 12\r\nContent-Length: 13\r\n", 400, false, 0},
        {"Content-Length: -1\r\n", 400, false, 0},
        {"Content-Length: 1e3\r\n", 400, false, 0},
        {"Content-Length: 99999999999999999999\r\n", 413, false, 0},  // more than any body could be
        {"Content-Length: 20 \r\n", 0, false, 20},  // white space around a value is no part of it
        {"Content-Length:\t20\t\r\n", 0, false, 20},
        {"Content-Length: \r\n", 400, false, 0},
        {"Content-Length: 20, 20\r\n", 400, false, 0},
        {"Transfer-Encoding: chunked\r\n", 0, true, 0},
        {"Transfer-Encoding: Chunked\r\n", 0, true, 0},
        {"Transfer-Encoding: chunked \t\r\n", 0, true, 0},
        {"Transfer-Encoding: gzip, chunked\r\n", 501, false, 0},
        {"Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", 400, false, 0},
        {"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", 400, false, 0},
    };
    for (const Case& c : cases) {
        std::variant<Framing, int> f = framing(head(c.fields));
        if (c.status) {
            ASSERT_TRUE(std::holds_alternative<int>(f)) << c.fields;
            EXPECT_EQ(std::get<int>(f), c.status) << c.fields;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Framing>(f)) << c.fields;
        EXPECT_EQ(std::get<Framing>(f).chunked, c.chunked) << c.fields;
        EXPECT_EQ(std::get<Framing>(f).length, c.length) << c.fields;
    }
}

// The doorway finds where a head ends in the bytes that came so far, and reads its fields:
// values without the white space around them, a fold as one space; a head whose fields
// libmicrohttpd would read otherwise (it keeps white space after a value, and mangles a fold)
// is not read alike.
TEST(HttpMessages, AHeadIsFoundWhereItsBlankLineEndsAndItsFieldsReadAsTheLibraryReadsThem) {
    struct Case {
        std::string bytes;
        size_t end;  // npos: not all come
        HttpFields fields;
        bool alike;  // the connection library reads its fields as the gateway does
    };
    const std::string line = "POST /v1/attest HTTP/1.1";
    const Case cases[] = {
        {line + "\r\nHost: a\r\n\r\n{}", line.size() + 13, {{"host", "a"}}, true},
        {line + "\nHost: a\n\n", line.size() + 10, {{"host", "a"}}, true},
        {"\r\n\r\n" + line + "\r\nA: 1\r\n\r\n", line.size() + 14, {{"a", "1"}}, true},  // blank lines before it
        {line + "\r\nContent-Length:  20 \r\n\r\n", line.size() + 26, {{"content-length", "20"}}, false},
        {line + "\r\nA:\t \t\r\nB: x y\t\r\n\r\n", line.size() + 20, {{"a", ""}, {"b", "x y"}}, false},
        {line + "\r\nContent-Length: 20\r\n 30\r\n\r\n", line.size() + 29, {{"content-length", "20 30"}}, false},
        {line + "\r\nAuthorization: Bearer \r\n\t t \r\n\r\n", line.size() + 34, {{"authorization", "Bearer t"}}, false},
        {line + "\r\nNo colon\r\nB:2\r\n\r\n", line.size() + 19, {{"b", "2"}}, true},
        {line + "\r\nHost: a\r\n", std::string::npos, {}, true},
        {line + "\r\nHost: a\r\n\r", std::string::npos, {}, true},
        {"", std::string::npos, {}, true},
    };
    for (const Case& c : cases) {
        const size_t end = headEnd(c.bytes);
        EXPECT_EQ(end, c.end) << c.bytes;
        if (end != std::string::npos) {
            EXPECT_EQ(headFields(std::string_view(c.bytes).substr(0, end)), c.fields) << c.bytes;
            EXPECT_EQ(readAlike(std::string_view(c.bytes).substr(0, end)), c.alike) << c.bytes;
            EXPECT_EQ(versionOf(std::string_view(c.bytes).substr(0, end)), "HTTP/1.1") << c.bytes;
        }
    }
}

// The doorway refuses, in words, what the connection library would close without a word or
// read only up to a NUL.
TEST(HttpMessages, AHeadIsWellFormedOnlyWithAPlainRequestLineAndFieldsWithoutNuls) {
    using namespace std::string_literals;
    const std::string line = "POST /v1/attest HTTP/1.1\r\n";
    const std::pair<std::string, bool> cases[] = {
        {line + "Host: a\r\n\r\n", true},
        {"\r\n" + line + "Host: a\r\nX: 1\r\n 2\r\n\r\n", true},  // a blank line first; a folded field
        {"GET http://127.0.0.1:8787/v1/attest?x=%41 HTTP/1.0\n\n", true},
        {"POST /a HTTP/1.1\r\nX: caf\xc3\xa9\tok\r\n\r\n", true},
        {"POST /a HTTP/2.0\r\n\r\n", true},  // a version it does not speak is the library's to answer
        {"GARBAGE\r\n\r\n", false},
        {" POST /a HTTP/1.1\r\n\r\n", false},
        {"POST  /a HTTP/1.1\r\n\r\n", false},
        {"POST /a  HTTP/1.1\r\n\r\n", false},
        {"POST /a HTTP/1.1 \r\n\r\n", false},
        {"POST\t/a HTTP/1.1\r\n\r\n", false},
        {"P@ST /a HTTP/1.1\r\n\r\n", false},
        {"POST /a HTTP/1\r\n\r\n", false},
        {"POST /a http/1.1\r\n\r\n", false},
        {"POST /a HTTP/1.1\rHost: a\r\n\r\n", false},
        {"POST /a%00b HTTP/1.1\r\n\r\n", false},
        {"POST /a\0b HTTP/1.1\r\n\r\n"s, false},
        {line + "X: a\0b\r\n\r\n"s, false},
        {line + "X: a%00b\r\n\r\n", false},
        {line + "X : a\r\n\r\n", false},
        {line + ": a\r\n\r\n", false},
        {line + "No colon\r\n\r\n", false},
        {line + " folded first\r\n\r\n", false},
        {"\r\n\r\n", false},
    };
    for (const auto& [head, well] : cases) EXPECT_EQ(wellFormedHead(head), well) << head;
}

TEST(HttpMessages, ATargetInAbsoluteFormNamesItsHost) {
    EXPECT_EQ(target("/v1/attest").path, "/v1/attest");
    EXPECT_EQ(target("/v1/attest").authority, std::nullopt);
    EXPECT_EQ(target("http://127.0.0.1:8787/v1/attest").path, "/v1/attest");
    EXPECT_EQ(target("http://127.0.0.1:8787/v1/attest").authority, "127.0.0.1:8787");
    EXPECT_EQ(target("HTTP://localhost:8787").path, "/");
    EXPECT_EQ(target("HTTP://localhost:8787").authority, "localhost:8787");
    EXPECT_EQ(target("https://127.0.0.1:8787/v1/attest").path, "https://127.0.0.1:8787/v1/attest");  // not ours
    EXPECT_EQ(target("*").path, "*");
}

TEST(HttpMessages, AReplyDecidedLaterGoesWhereverItIsAwaitedOnce) {
    std::vector<int> got;
    {
        HttpLater before;  // given before anyone waits
        HttpResponse r;
        r.status = 201;
        before.give(r);
        r.status = 202;
        before.give(r);  // only the first counts
        before.whenGiven([&](HttpResponse res) { got.push_back(res.status); });
    }
    {
        HttpLater after;  // awaited first
        after.whenGiven([&](HttpResponse res) { got.push_back(res.status); });
        HttpResponse r;
        r.status = 203;
        after.give(r);
    }
    {
        HttpLater dropped;  // never given: the request is still answered
        dropped.whenGiven([&](HttpResponse res) { got.push_back(res.status); });
    }
    EXPECT_EQ(got, (std::vector<int>{201, 203, 503}));
}

// A request made over as one framed by its length keeps its request line and every field but
// those of its framing and connection, as the gateway reads them (a fold as one space, no
// white space around a value), and carries a chunked body's data alone.
TEST(HttpMessages, ARequestMadeOverKeepsItsFieldsAsReadAndCarriesItsDataByLength) {
    const std::string head =
        "POST /v1/attest HTTP/1.1\r\nHost: h \r\nTransfer-Encoding: chunked\r\nX-Kept: a\r\n b\r\n"
        "Connection: keep-alive,\r\n\tupgrade\r\nExpect: 100-continue\t\r\nAuthorization: Bearer t\r\n\r\n";
    struct Case {
        std::string body;
        std::string data;
    };
    const Case cases[] = {
        {"5 ;a=b\r\nhello\r\n0\r\n\r\n", "hello"},
        {"3\t;x\r\nabc\r\n00002;y=\"z\"\r\nde\r\n0 ;end\r\nTrailer: gone\r\n\r\n", "abcde"},
        {"5\nhello\n0\n\n", "hello"},
        {"0\r\n\r\n", ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(chunkedBody(c.body).state, ChunkedBody::State::whole) << c.body;
        const std::string data = chunkedData(c.body);
        EXPECT_EQ(data, c.data) << c.body;
        EXPECT_EQ(madeOver(head, data.size(), data),
                  "POST /v1/attest HTTP/1.1\r\nhost: h\r\nx-kept: a b\r\nexpect: 100-continue\r\nauthorization: Bearer t\r\n"
                  "content-length: " + std::to_string(c.data.size()) + "\r\nconnection: close\r\n\r\n" + c.data)
            << c.body;
    }
}

TEST(HttpMessages, ChunkedBodiesAreWholeComingOrMalformedAsTheirBytesCome) {
    using State = ChunkedBody::State;
    struct Case {
        std::string bytes;
        State state;
        size_t length;        // whole: its bytes; coming: the fewest it can have
        bool spaced = false;  // white space before an extension
    };
    const Case cases[] = {
        {"0\r\n\r\n", State::whole, 5},
        // Spaces and tabs may stand before an extension; leading zeros count for nothing.
        {"5 ;a=b\r\nhello\r\n0\r\n\r\n", State::whole, 20, true},
        {"5\t;a=b\r\nhello\r\n0 \t;c\r\n\r\n", State::whole, 24, true},
        {"5 ", State::coming, 9, true},
        {"00000000000000002\r\nab\r\n0\r\n\r\n", State::whole, 28},
        {"0000000000000000000000000\r\n\r\n", State::whole, 29},
        {"000000000000000000000000f\r\n", State::coming, 0xf + 28},
        {"10000000000000000\r\n", State::coming, SIZE_MAX},  // past any size, by value
        {"5\r\nhello\r\n0\r\n\r\nPOST /next", State::whole, 15},  // what follows is not its own
        {"5;name=value\r\nhello\r\n0;last\r\nTrailer: x\r\n\r\n", State::whole, 43},
        {"5\nhello\n0\n\n", State::whole, 11},  // LF alone ends lines too
        {"A\r\n0123456789\r\n0\r\n\r\n", State::whole, 20},
        {"", State::coming, 2},
        {"5", State::coming, 8},                 // its line, its data and their line end follow
        {"5\r", State::coming, 9},
        {"5\r\nhel", State::coming, 9},
        {"5\r\nhello\r", State::coming, 10},
        {"5\r\nhello\r\n0\r\nTrail", State::coming, 19},
        {"fffff\r\n", State::coming, 0xfffff + 8},  // known as its line comes
        {"ffffffffffffffff\r\n", State::coming, SIZE_MAX},
        {"zz\r\n", State::malformed, 0},
        {"zz", State::malformed, 0},  // known before its line ends
        {"5 \r\nhello\r\n", State::malformed, 0},
        {"5 x", State::malformed, 0},
        {" 5\r\nhello\r\n", State::malformed, 0},
        {";x\r\n", State::malformed, 0},
        {"5;a\x01" "b\r\nhello\r\n", State::malformed, 0},
        {"3\r\nabcX\r\n", State::malformed, 0},  // data longer than its size
        {"3\r\nabc\rX", State::malformed, 0},
        {"0\r\nNo colon\r\n\r\n", State::malformed, 0},
        {"0\r\nBad Name: x\r\n\r\n", State::malformed, 0},
    };
    for (const Case& c : cases) {
        const ChunkedBody body = chunkedBody(c.bytes);
        EXPECT_EQ(body.state, c.state) << c.bytes;
        EXPECT_EQ(body.length, c.length) << c.bytes;
        if (c.state != State::malformed) {
            EXPECT_EQ(body.spaced, c.spaced) << c.bytes;
        }
    }
    // The data its chunks' sizes promise so far, and the bytes of a line whose end is to come.
    const std::tuple<std::string, size_t, size_t> promises[] = {
        {"5\r\nhello\r\n3\r\nab", 8, 0},
        {"5\r\nhello\r\n1", 6, 1},  // at least
        {"5;" + std::string(100, 'a'), 5, 102},
        {"0\r\nTrail", 0, 5},
        {"5\r\nhello\r\n0\r\n\r\n", 5, 0},
        {"10000000000000000\r\n", SIZE_MAX, 0},
    };
    for (const auto& [bytes, data, open] : promises) {
        const ChunkedBody body = chunkedBody(bytes);
        EXPECT_EQ(body.data, data) << bytes;
        EXPECT_EQ(body.open, open) << bytes;
    }
}
