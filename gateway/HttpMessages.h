#pragma once
// HTTP requests and replies as the service's handlers see them, and the few checks of a
// request's head that are ours rather than the connection library's: how its body is
// framed, and whether its fields are well formed. Pure functions over fields, so every
// edge is tested without sockets.

#include "HttpStream.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nolby::service {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;   // "POST"
    std::string path;     // the target without its query: "/v1/messages"
    std::string version;  // "HTTP/1.1" or "HTTP/1.0"
    HttpFields headers;   // names in lower case, in the order sent
    std::string body;     // decoded: chunked framing removed
    std::string remote;   // the client's address, "127.0.0.1"

    // The first value of a field (the name in any case), or "".
    std::string header(std::string_view name) const;
    size_t count(std::string_view name) const;
};

class HttpLater;

struct HttpResponse {
    int status = 200;
    std::string type = "text/plain; charset=utf-8";
    HttpFields headers;  // extra fields
    std::string body;
    // When set, the body streams from here as its producer writes it, instead of `body`.
    std::shared_ptr<HttpStream> stream;
    // When set, the whole reply is given later through this (the status of a reply that
    // comes from elsewhere); everything else here is ignored.
    std::shared_ptr<HttpLater> later;
    // Bytes the stream keeps until it is sent (a text made for it): they count in the body
    // budget in place of the request's body, until its connection ends.
    size_t holds = 0;

    void set(int status, std::string body, std::string type = "text/plain; charset=utf-8");
};

// A reply decided later, elsewhere: given once, from any thread. One that is dropped
// without being given answers 503, so a request is never left without an answer. A client
// that goes before it is given is told to its producer, which can stop working on it.
class HttpLater {
public:
    HttpLater() = default;
    ~HttpLater();
    HttpLater(const HttpLater&) = delete;
    HttpLater& operator=(const HttpLater&) = delete;

    // The reply; only the first one given counts.
    void give(HttpResponse response);
    // The producer's side: called once, on the connection's side's thread, if the client goes
    // before the reply is given (at once if it already went).
    void onAbandoned(std::function<void()> abandoned);

    // The connection's side: where the reply goes once given (at once if it already was).
    void whenGiven(std::function<void(HttpResponse)> then);
    // The connection's side: the client went; the producer is told, and a reply given after
    // this is dropped (its stream, if it has one, finished as ended early).
    void abandon();

private:
    std::mutex mutex_;
    std::optional<HttpResponse> given_;
    std::function<void(HttpResponse)> then_;
    std::function<void()> abandoned_;
    bool done_ = false;
    bool gone_ = false;
};

// Whether a whole head, as it came (up to its blank line, as headEnd() finds it), is well
// formed where the connection library would close the connection without a word, or would
// read it only up to a NUL: a request line of exactly a method of token characters, one
// space, a target of visible characters, one space and "HTTP/" with a digit, a dot and a
// digit; then field lines each of a name of token characters straight before its colon (or
// continuing the line before); no control character but tab anywhere, and no "%00" (the
// library decodes the target, and a NUL ends what it hands on).
bool wellFormedHead(std::string_view head);

// A request's target as the service routes it: its path, and for one in absolute form
// ("http://127.0.0.1:8787/v1/attest", which a server must take) the authority it names,
// which stands in for the Host field.
struct Target {
    std::string path;
    std::optional<std::string> authority;
};
Target target(std::string_view url);

// How a request's body is framed, from its head; else the status that refuses it (400 for
// a malformed or doubtful length, 413 for a length of more digits than any body could
// have, 501 for a transfer coding other than chunked).
struct Framing {
    bool chunked = false;
    size_t length = 0;  // without chunking: the body's bytes (0 without Content-Length)
};
std::variant<Framing, int> framing(const HttpRequest& head);

// Where a request's head ends in the bytes that came of it so far (just past its blank
// line, leading blank lines skipped), or npos while it has not all come. Lines may end in
// CR LF or LF alone.
size_t headEnd(std::string_view bytes);
// A field's value as it is read wherever it is read: without the spaces and tabs around it.
std::string_view fieldValue(std::string_view raw);
// A name or a token as it is compared wherever it is compared: in lower case (ASCII letters).
std::string lowercase(std::string_view text);
// The fields of a whole head: names in lower case, values as fieldValue() reads them; a line
// that begins with a space or tab continues the value before it (one space for the fold).
// Lines without a colon are left out (the head is refused as malformed before this).
HttpFields headFields(std::string_view head);
// The version its request line ends in ("HTTP/1.1").
std::string versionOf(std::string_view head);
// Whether the connection library reads a whole head's fields as headFields() does: it keeps
// the white space after a value and mangles a folded line, so a head with either is handed to
// it made over (madeOver()).
bool readAlike(std::string_view head);

// How a chunked body stands in the bytes come of it so far (`bytes` begins just after its
// head): whole, with its length up to and with the blank line that ends its trailer; still
// coming, with the fewest bytes it can have from what came (a chunk's size counts as soon as
// its line has come, so one larger than anything that may come is known at once); or
// malformed. A chunk's line is a size of hex digits, then an extension after ";" (spaces or
// tabs may stand before it) or nothing; the trailer's lines are fields; lines end in CR LF or
// LF alone. A size is read by its value, leading zeros aside: past 16 hex digits of value it
// counts as larger than any body.
struct ChunkedBody {
    enum class State { whole, coming, malformed };
    State state = State::coming;
    size_t length = 0;    // whole: its bytes; coming: the fewest it can have
    size_t data = 0;      // the bytes of data its chunks' sizes so far promise
    size_t open = 0;      // coming: the bytes of a line (a chunk's or the trailer's) whose end has not come
    bool spaced = false;  // a line so far has white space before its extension
};
ChunkedBody chunkedBody(std::string_view bytes);
// The data of a whole chunked body (as chunkedBody() judges it).
std::string chunkedData(std::string_view body);
// A request made over for the connection library from a whole head, framed by `length`: its
// request line, then its fields as headFields() reads them less those of its framing and its
// connection (Transfer-Encoding, Content-Length, Connection, Keep-Alive), then
// "content-length" and "connection: close", then `data` (its body, or as much as came).
std::string madeOver(std::string_view head, size_t length, std::string_view data);

}  // namespace nolby::service
