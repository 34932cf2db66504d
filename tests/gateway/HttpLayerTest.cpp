// Requests as the gateway's HTTP layer takes them from the wire: heads that parse or are
// refused, bodies framed by length or by chunks however their bytes are cut, 100-continue.
#include "GatewayCalls.h"
#include "GatewayProcess.h"
#include "GatewayTestSupport.h"
#include "HttpServer.h"
#include "SocketMemory.h"

#include <sstream>

using namespace nolby;
using namespace nolby::testing;

namespace {

// Sends the bytes in pieces of `piece` bytes (all at once for 0) and reads the reply.
std::string sendAndRead(int port, const std::string& bytes, size_t piece = 0) {
    RawClient raw(port);
    for (size_t at = 0; at < bytes.size(); at += piece ? piece : bytes.size()) {
        raw.send(bytes.substr(at, piece ? piece : std::string::npos));
        if (piece) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return raw.reply(10);
}

// Sends a head, then its body; a client that waits to be told to go on is told so between.
void sendHeadThenBody(RawClient& raw, const std::string& head, const std::string& body, bool waits, const std::string& what) {
    raw.send(head);
    if (waits) {
        EXPECT_EQ(raw.head(10), "HTTP/1.1 100 Continue\r\n\r\n") << what;
    }
    raw.send(body);
}

}  // namespace

TEST(GatewayHttp, HeadsAreAnsweredOrRefusedAsTheyParse) {
    service::Options options = quiet();
    options.headerDeadline = 0.5;  // for the client that says nothing
    Served served(options);
    using namespace std::string_literals;
    const std::string port = std::to_string(served.service.port());
    const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
    struct Case {
        std::string bytes;
        int status;  // 0: closed without a reply
    };
    const Case cases[] = {
        {"POST /v1/challenge HTTP/1.1\r\n" + host + "\r\n", 200},
        {"POST /v1/challenge HTTP/1.0\r\n" + host + "\r\n", 200},
        {"GET /_control/log?all=1 HTTP/1.1\r\n" + host + "\r\n", 200},
        {"POST /v1/challenge HTTP/2.0\r\n" + host + "\r\n", 505},
        {"POST /v1/challenge\r\n" + host + "\r\n", 400},
        {"POST /v1/challenge HTTP/1.1\r\n" + host + "Bad Name: x\r\n\r\n", 400},
        {"POST /v1/challenge HTTP/1.1\r\n" + host + "X: a\x01" "b\r\n\r\n", 400},
        {"POST /v1/challenge HTTP/1.1\r\n" + host + "No colon\r\n\r\n", 400},
        // A target in absolute form names the host in place of the Host field.
        {"POST http://127.0.0.1:" + port + "/v1/challenge HTTP/1.1\r\n" + host + "\r\n", 200},
        {"POST HTTP://LOCALHOST:" + port + "/v1/challenge HTTP/1.1\r\n" + host + "\r\n", 200},
        {"POST http://127.0.0.1/v1/challenge HTTP/1.1\r\n" + host + "\r\n", 403},
        {"POST http://attacker.example:" + port + "/v1/challenge HTTP/1.1\r\n" + host + "\r\n", 403},
        // Malformed request lines, and NULs (raw or encoded) anywhere in the head, are refused
        // in words.
        {"GARBAGE\r\n" + host + "\r\n", 400},
        {" POST /v1/challenge HTTP/1.1\r\n" + host + "\r\n", 400},
        {"POST  /v1/challenge HTTP/1.1\r\n" + host + "\r\n", 400},
        {"P@ST /v1/challenge HTTP/1.1\r\n" + host + "\r\n", 400},
        {"POST /v1/chal lenge HTTP/1.1\r\n" + host + "\r\n", 400},
        {"POST /v1/challenge HTTP/1\r\n" + host + "\r\n", 400},
        {"\0\r\n\r\n"s, 400},
        {"POST /v1/challenge%00.png HTTP/1.1\r\n" + host + "\r\n", 400},
        {"POST /v1/challenge\0.png HTTP/1.1\r\n"s + host + "\r\n", 400},
        {"POST /v1/challenge HTTP/1.1\r\n" + host + "X-A: a\0b\r\n\r\n"s, 400},
        {"POST /v1/challenge HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\0.evil.example\r\n\r\n"s, 400},
        {"POST /v1/challenge HTTP/1.1\r\n" + host + "X-A: a%00b\r\n\r\n", 400},
        {"POST /v1/challenge HTTP/1.1\r\n" + host + ": nameless\r\n\r\n", 400},
        {"POST /v1/challenge HTTP/1.1\r\n" + host + "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400},
        {"POST /v1/challenge HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n0\r\n\r\n", 400},
        {"POST /v1/challenge HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501},
        {"POST /v1/challenge HTTP/1.1\r\n" + host + "Content-Length: -1\r\n\r\n", 400},
        {"POST /v1/attest HTTP/1.1\r\n" + host + "Content-Length: 70000\r\n\r\n", 413},  // a login's body is small
        {"POST /v1/challenge HTTP/1.1\r\n" + host + "Content-Encoding: gzip\r\n\r\n", 415},
        {"POST /v1/challenge HTTP/1.1\r\n" + host + "Expect: the-unexpected\r\n\r\n", 417},
        {"POST /v1/challenge HTTP/1.1\r\n" + host + "X-Big: " + std::string(60000, 'x') + "\r\n\r\n", 431},
        {"", 0},
    };
    for (const Case& c : cases) {
        const std::string reply = sendAndRead(served.service.port(), c.bytes);
        EXPECT_EQ(statusOf(reply), c.status) << c.bytes.substr(0, 80) << "\n" << reply.substr(0, 200);
    }
}

TEST(GatewayHttp, BodiesReadTheSameHoweverTheirBytesAreCut) {
    Served served;
    const std::string host = "Host: 127.0.0.1:" + std::to_string(served.service.port()) + "\r\n";
    const std::string lengthed = "POST /v1/attest HTTP/1.1\r\n" + host + "Content-Length: 20\r\n\r\n{\"unsupported\":true}";
    const std::string chunked = "POST /v1/attest HTTP/1.1\r\n" + host +
                                "Transfer-Encoding: chunked\r\n\r\n5;name=value\r\n{\"uns\r\nF\r\nupported\":true}\r\n0\r\nTrailer: x\r\n\r\n";
    for (const std::string& request : {lengthed, chunked})
        for (size_t piece : {0, 1, 2, 3, 7, 64}) {
            const std::string reply = sendAndRead(served.service.port(), request, piece);
            EXPECT_EQ(statusOf(reply), 200) << piece << " " << request.substr(request.size() - 30);
            EXPECT_NE(bodyOf(reply).find("\"token\""), std::string::npos) << reply;
        }
    // A client that asks before it sends its body hears that it may.
    RawClient raw(served.service.port());
    raw.send("POST /v1/attest HTTP/1.1\r\n" + host + "Expect: 100-continue\r\nContent-Length: 20\r\n\r\n");
    const std::string interim = raw.head(10);
    EXPECT_EQ(interim.rfind("HTTP/1.1 100 Continue\r\n", 0), 0u) << interim;
    raw.send("{\"unsupported\":true}");
    EXPECT_EQ(statusOf(raw.reply()), 200);
}

TEST(GatewayHttp, ChunkedBodiesPastTheirLimitOrMalformedAreRefused) {
    Served served;
    const std::string start = "POST /v1/attest HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(served.service.port()) +
                              "\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string large;
    for (int i = 0; i < 70; ++i) large += "400\r\n" + std::string(1024, ' ') + "\r\n";  // 70 KB of a login
    const std::pair<std::string, int> cases[] = {
        {large + "0\r\n\r\n", 413},
        {"zz\r\n", 400},
        {"3\r\nabcX\r\n", 400},  // data longer than its size
    };
    for (const auto& [body, status] : cases) EXPECT_EQ(statusOf(sendAndRead(served.service.port(), start + body)), status) << body.substr(0, 12);
}

// A chunked lesson of any ordinary size is taken, whether its client sends it at once or
// waits to be told to go on: past what the door can see, libmicrohttpd reads on. Chunks that
// promise more than the request may hold are refused before anyone is told to go on; a body
// that turns out larger once told is refused as it comes past the limit.
TEST(GatewayHttp, AChunkedBodyIsTakenUpToItsRequestsLimitWhetherOrNotItsClientWaits) {
    GatewayProcess gateway({"--port", "0"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(gateway.port) + "\r\n";
    const std::string chunked = "Transfer-Encoding: chunked\r\n", expect = "Expect: 100-continue\r\n";
    auto chunks = [](const std::string& data) {
        std::ostringstream out;
        for (size_t at = 0; at < data.size(); at += 8000)
            out << std::hex << std::min<size_t>(8000, data.size() - at) << "\r\n" << data.substr(at, 8000) << "\r\n";
        return out.str() + "0\r\n\r\n";
    };
    const std::string lesson = "POST /v1/messages HTTP/1.1\r\n" + host + "Authorization: Bearer " + login(gateway.base) +
                               "\r\nX-Nolby-Op: lesson\r\n" + chunked;
    const std::string attest = "POST /v1/attest HTTP/1.1\r\n" + host + chunked;
    const std::string largeLesson = json{{"messages", {{{"role", "user"}, {"content", "What is a half?"}}}}, {"pad", std::string(300000, 'p')}}.dump();
    const std::string largeLogin = json{{"unsupported", true}, {"pad", std::string(70000, 'p')}}.dump();  // past a login's 64 KB
    struct Case {
        std::string what;
        std::string head, body;
        int status;
        bool goOn;  // told to go on (it waits for that before it sends its body)
    };
    const Case cases[] = {
        {"lesson", lesson + "\r\n", chunks(largeLesson), 200, false},
        {"lesson that waits", lesson + expect + "\r\n", chunks(largeLesson), 200, true},
        {"login too large, known with its head", attest + expect + "\r\n10001\r\n", "", 413, false},
        {"login too large, found once told", attest + expect + "\r\n", chunks(largeLogin), 413, true},
    };
    for (const Case& c : cases) {
        RawClient raw(gateway.port);
        sendHeadThenBody(raw, c.head, c.body, c.goOn, c.what);
        const std::string reply = raw.reply(20);
        EXPECT_EQ(statusOf(reply), c.status) << c.what << "\n" << reply.substr(0, 300);
        EXPECT_EQ(reply.find("100 Continue"), std::string::npos) << c.what;
        if (c.status == 200) {
            EXPECT_NE(reply.find("event: message_stop"), std::string::npos) << c.what << "\n" << reply.substr(0, 300);
        }
    }
}

// A chunked body's lines are the gateway's to judge, and it answers them in its own words: a
// line too long to read, or a chunk larger than the request may hold (a login's here), is
// refused (413) as soon as its line comes, not once a deadline passes; a malformed line is
// refused (400). Well-formed ones (extensions, white space before them, trailers, LF alone,
// sizes padded with zeros) are read, with or without the client's end straight after. A
// client that asks whether to go on is told so once.
TEST(GatewayHttp, ChunkLinesAreJudgedAtOnceInTheGatewaysOwnWords) {
    GatewayProcess gateway({"--port", "0", "--body-deadline", "600"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::string start = "POST /v1/attest HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(gateway.port) +
                              "\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string login = "{\"unsupported\":true}";
    const std::string tooLong = "A line of the request body's chunks is too long.\n";
    const std::string tooLarge = "The request body is too large.\n";
    const std::string malformed = "The request body's chunks are malformed.\n";
    struct Case {
        std::string body;
        int status;
        std::string text;  // of a refusal
    };
    const Case cases[] = {
        {"1;" + std::string(20000, 'a') + "\r\n", 413, tooLong},
        {"1;" + std::string(20000, 'a'), 413, tooLong},  // known before its line ends
        {"ffffffffffffffff\r\n", 413, tooLarge},
        {"10001\r\n", 413, tooLarge},
        {"zz\r\n", 400, malformed},
        {"14 \r\n" + login + "\r\n0\r\n\r\n", 400, malformed},
        {"14\r\n" + login + "X\r\n0\r\n\r\n", 400, malformed},
        {"14\r\n" + login + "\r\n0\r\nNo colon\r\n\r\n", 400, malformed},
        {"14;a=b\r\n" + login + "\r\n0;c\r\nTrailer: x\r\n\r\n", 200, ""},
        {"14\n" + login + "\n0\n\n", 200, ""},
        {"000000000000000014\r\n" + login + "\r\n00000000000000000000\r\n\r\n", 200, ""},
        {"10000000000000000\r\n", 413, tooLarge},
        {"14 ;a=b\r\n" + login + "\r\n0\r\n\r\n", 200, ""},
        {"a\t;a=b\r\n" + login.substr(0, 10) + "\r\n0000a \t; c\r\n" + login.substr(10) + "\r\n0 ;z\r\nT: x\r\n\r\n", 200, ""},
    };
    for (const Case& c : cases) {
        for (const bool halfClosed : {false, true}) {
            RawClient raw(gateway.port);
            raw.send(start + c.body);
            if (halfClosed) ::shutdown(raw.fd, SHUT_WR);
            const std::string reply = raw.reply();
            EXPECT_EQ(statusOf(reply), c.status) << c.body.substr(0, 20) << (halfClosed ? " (half-closed)" : "") << "\n"
                                                 << reply.substr(0, 300);
            if (!c.text.empty()) {
                EXPECT_EQ(bodyOf(reply), c.text) << c.body.substr(0, 20);
            }
        }
    }
    // A client that waits to be told to go on is told so; one of HTTP/1.0 does not wait (its
    // expectation is ignored), and is never sent an interim reply.
    RawClient waits(gateway.port);
    waits.send(start.substr(0, start.size() - 2) + "Expect: 100-continue\r\n\r\n");
    EXPECT_EQ(waits.head(10), "HTTP/1.1 100 Continue\r\n\r\n");
    waits.send("14\r\n" + login + "\r\n0\r\n\r\n");
    EXPECT_EQ(statusOf(waits.reply()), 200);
    RawClient old(gateway.port);
    old.send("POST /v1/attest HTTP/1.0" + start.substr(start.find("\r\n"), start.size() - start.find("\r\n") - 2) +
             "Expect: 100-continue\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    old.send("14\r\n" + login + "\r\n0\r\n\r\n");
    const std::string reply = old.reply();
    EXPECT_EQ(statusOf(reply), 200) << reply;
    EXPECT_EQ(reply.find("100 Continue"), std::string::npos) << reply;
}

// A field's value is read without the white space around it, and a folded field as one value,
// wherever it is read: the body's framing, the host, the token, the expectation. Where the
// connection library would read it otherwise, the gateway hands it the request made over, and
// carries the rest of a body too large to wait for at the door.
TEST(GatewayHttp, FieldValuesAreReadWithoutTheWhiteSpaceAroundThem) {
    GatewayProcess gateway({"--port", "0"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const std::string token = login(gateway.base);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(gateway.port) + "\r\n";
    const std::string attest = "POST /v1/attest HTTP/1.1\r\n", loginBody = "{\"unsupported\":true}";
    const std::string lesson = "POST /v1/messages HTTP/1.1\r\n" + host + "X-Nolby-Op: lesson\r\n";
    const std::string large = json{{"messages", json::array()}, {"pad", std::string(300000, 'p')}}.dump();
    struct Case {
        std::string what;
        std::string head, body;
        bool waits = false;  // sends its body once told to go on
    };
    const Case cases[] = {
        {"length", attest + host + "Content-Length: 20 \r\n\r\n", loginBody},
        {"length and tab", attest + host + "Content-Length:\t20\t\r\n\r\n", loginBody},
        {"chunked", attest + host + "Transfer-Encoding: chunked \r\n\r\n", "14\r\n" + loginBody + "\r\n0\r\n\r\n"},
        {"host", attest + "Host: 127.0.0.1:" + std::to_string(gateway.port) + " \r\nContent-Length: 20\r\n\r\n", loginBody},
        {"token", lesson + "Authorization: Bearer " + token + " \r\nContent-Length: 2\r\n\r\n", "{}"},
        {"folded token", lesson + "Authorization: Bearer\r\n " + token + "\r\nContent-Length: 2\r\n\r\n", "{}"},
        {"length of a large body", lesson + "Authorization: Bearer " + token + "\r\nContent-Length: " + std::to_string(large.size()) + " \r\n\r\n", large},
        {"expectation", attest + host + "Expect: 100-continue \r\nContent-Length: 20\r\n\r\n", loginBody, true},
    };
    for (const Case& c : cases) {
        RawClient raw(gateway.port);
        sendHeadThenBody(raw, c.head, c.body, c.waits, c.what);
        const std::string head = raw.head(10);
        EXPECT_EQ(statusOf(head), 200) << c.what << "\n" << head;
    }
}

// A client whose chunk lines have white space (its request is made over and relayed) and that
// goes while its reply is decided is seen gone well before the reply is, in order as with a
// reset; one that only half-closed is answered, an interim reply before it.
TEST(GatewayHttp, AClientThatGoesWhileItsRelayedRequestIsDecidedIsSeenGone) {
    service::HttpLimits limits;
    service::HttpServer server(
        limits, [](const service::HttpRequest&, service::Admit&) { return std::optional<service::HttpResponse>(); },
        [](service::HttpRequest& req, service::HttpResponse& res) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            res.set(200, "Decided: " + req.body + "\n");
        });
    std::string why;
    const int port = server.bind(0, why);
    ASSERT_GT(port, 0) << why;
    const std::string request = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n5 ;a\r\nhello\r\n0\r\n\r\n";
    for (const bool reset : {false, true}) {
        const auto start = std::chrono::steady_clock::now();
        {
            RawClient raw(port);
            raw.send(request);
            ASSERT_TRUE(within(2, [&] { return server.load().connections == 1; }));
            if (reset) {
                const linger now{1, 0};
                setsockopt(raw.fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
            }
        }
        EXPECT_TRUE(within(2.5, [&] { return server.load().connections == 0; })) << (reset ? "reset" : "closed in order");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900)) << (reset ? "reset" : "closed in order");
    }
    RawClient raw(port);
    raw.send(request);
    ::shutdown(raw.fd, SHUT_WR);
    EXPECT_EQ(raw.head(10), "HTTP/1.1 100 Continue\r\n\r\n");
    const std::string reply = raw.reply(10);
    EXPECT_EQ(statusOf(reply), 200) << reply;
    EXPECT_EQ(bodyOf(reply), "Decided: hello\n");
}

// A reply its client stopped taking costs the kernel no more than its send buffer while it is
// held, and nothing once it is let go (libmicrohttpd's own time-out here): its socket is reset,
// not left to the kernel to deliver what waits for a client that takes nothing.
TEST(GatewayHttp, AReplyItsClientStoppedTakingLeavesNothingInTheKernelOnceLetGo) {
    service::HttpLimits limits;
    limits.headerDeadline = limits.bodyDeadline = limits.linger = 0.5;
    limits.idleTimeout = 1;  // 2 s with the deadlines above
    service::HttpServer server(
        limits, [](const service::HttpRequest&, service::Admit&) { return std::optional<service::HttpResponse>(); },
        [](service::HttpRequest&, service::HttpResponse& res) { res.set(200, std::string(4 << 20, 'x')); });
    std::string why;
    const int port = server.bind(0, why);
    ASSERT_GT(port, 0) << why;
    RawClient raw(port, "127.0.0.1", 1024);
    raw.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(within(20, [&] {
        const std::vector<ServerSocket> sockets = serverSockets(port);
        return sockets.size() == 1 && sockets[0].sending > 0 && sockets[0].sinceDataSent > 500;
    }));
    EXPECT_LE(serverSockets(port)[0].sending, 256 << 10);
    // Let go of: the server holds no connection of it.
    ASSERT_TRUE(within(30, [&] {
        for (const ServerSocket& s : serverSockets(port))
            if (!s.orphan()) return false;
        return true;
    }));
    for (const ServerSocket& s : serverSockets(port)) EXPECT_EQ(s.sending, 0) << "state " << s.state;
}

// A head whose body never comes hears 408 once its deadline passes, never a bare close, even
// where the connection library's own time-out is no longer than the deadline.
TEST(GatewayHttp, ABodyThatNeverComesHears408WhateverTheLibrarysOwnTimeOut) {
    service::HttpLimits limits;
    limits.bodyDeadline = 1;
    limits.idleTimeout = 1;
    service::HttpServer server(
        limits, [](const service::HttpRequest&, service::Admit&) { return std::optional<service::HttpResponse>(); },
        [](service::HttpRequest&, service::HttpResponse& res) { res.set(200, "Answered.\n"); });
    std::string why;
    const int port = server.bind(0, why);
    ASSERT_GT(port, 0) << why;
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 8; ++i) {
        waiting.push_back(std::make_unique<RawClient>(port));
        waiting.back()->send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\n{");
    }
    for (auto& client : waiting) {
        const std::string reply = client->reply(20);
        EXPECT_EQ(statusOf(reply), 408) << reply;
        EXPECT_EQ(bodyOf(reply), "The request took too long to arrive.\n");
    }
}
