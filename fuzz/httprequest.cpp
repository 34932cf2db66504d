// The bytes a client sends on one connection, as the gateway takes them: the first byte seeds
// where they are cut into pieces; the rest is the stream, sent to a real gateway in this
// process (its HTTP layer on libmicrohttpd, our screen, handlers and replies) over loopback,
// with "8787" standing for the gateway's own port. No crash, every reply begins with a status
// line, and the gateway still answers afterwards. The same bytes read as header fields go
// through the checks that are ours alone (framing, well-formed fields, a chunked request made
// over by its length).
#include "../tests/gateway/GatewayProcess.h"

#include "FuzzSupport.h"
#include "HttpMessages.h"
#include "Service.h"
#include "ink/Rng.h"

#include <memory>
#include <string>
#include <string_view>

using namespace nolby;
using namespace nolby::fuzz;
using namespace nolby::service;

namespace {

GatewayService& gateway() {
    static GatewayService* served = [] {
        Options o;
        o.port = 0;
        o.demoPace = 0;
        o.control = true;
        o.headerDeadline = 1;
        o.bodyDeadline = 1;
        auto* g = new GatewayService(o);  // for the life of the process
        g->start();
        return g;
    }();
    return *served;
}

// Everything the gateway sends until it closes, or two seconds pass.
std::string readAll(testing::RawClient& raw) { return raw.untilClosed(2, 8u << 20); }

// The bytes as header fields, one "name: value" a line, for the checks of our own.
void checkFields(std::string_view stream) {
    HttpRequest head;
    for (size_t at = 0; at < stream.size();) {
        size_t end = stream.find('\n', at);
        if (end == std::string_view::npos) end = stream.size();
        std::string_view line = stream.substr(at, end - at);
        at = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name(line.substr(0, colon));
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        head.headers.emplace_back(std::move(name), std::string(line.substr(colon + 1)));
    }
    std::variant<Framing, int> f = framing(head);
    if (const int* status = std::get_if<int>(&f)) require(*status == 400 || *status == 501);
    else require(!std::get<Framing>(f).chunked || head.count("transfer-encoding") == 1);
}

// The bytes as a request: a whole chunked body holds the data its sizes promised, and made
// over as one framed by its length, is a whole request whose length is its data's.
void checkMadeOver(std::string_view stream) {
    const size_t end = headEnd(stream);
    if (end == std::string_view::npos) return;
    const ChunkedBody body = chunkedBody(stream.substr(end));
    if (body.state != ChunkedBody::State::whole) return;
    const std::string data = chunkedData(stream.substr(end, body.length));
    require(body.data == data.size());  // its chunks kept what their sizes promised
    const std::string over = madeOver(stream.substr(0, end), data.size(), data);
    const size_t overEnd = headEnd(over);
    require(overEnd != std::string::npos);
    HttpRequest head;
    head.headers = headFields(std::string_view(over).substr(0, overEnd));
    const std::variant<Framing, int> f = framing(head);
    require(std::holds_alternative<Framing>(f) && !std::get<Framing>(f).chunked && std::get<Framing>(f).length == over.size() - overEnd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    checkFields(stream);
    checkMadeOver(stream);
    GatewayService& g = gateway();
    const std::string port = std::to_string(g.port());
    for (size_t at = stream.find("8787"); at != std::string::npos; at = stream.find("8787", at + port.size()))
        stream.replace(at, 4, port);

    testing::RawClient raw(g.port());
    require(raw.fd >= 0);
    Rng cuts(data[0]);
    for (size_t at = 0; at < stream.size();) {
        const size_t n = std::min<size_t>(1 + cuts.next() % 64, stream.size() - at);
        if (!raw.send(std::string_view(stream).substr(at, n))) break;
        at += n;
    }
    ::shutdown(raw.fd, SHUT_WR);  // all sent: the gateway sees the end
    const std::string replies = readAll(raw);
    require(replies.empty() || replies.rfind("HTTP/1.", 0) == 0);

    // It still answers.
    testing::RawClient check(g.port());
    require(check.send("POST /v1/challenge HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nConnection: close\r\n\r\n"));
    require(readAll(check).rfind("HTTP/1.1 200", 0) == 0);
    return 0;
}
