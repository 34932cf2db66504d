/*
 * Answers "v1/paint" with a picture painted from the body's kind, subject, aspect and inks,
 * encoded as PNG, or as JPEG when a paint-jpeg fault is on. A request is first admitted by its
 * token, logged and parsed, and then turned away while resting. The faults that are on may then
 * delay the answer, set its status, or choose an odd reply. Painting waits for a turn of the
 * painters semaphore, and a scoped guard gives that turn back on every way out.
 */
#include "Painting.h"
#include "ServiceImpl.h"

#include "ink/J.h"
#include "platform/Pict.h"

namespace nolby::service {

namespace {

// A reply over the painter's 30,000,000-byte limit: a real picture followed by zeros.
constexpr size_t kHugeReply = 30'000'064;

// An encoding that returned none becomes an empty string here.
std::string bytesOf(const std::optional<std::vector<uint8_t>>& encoded) {
    return encoded ? std::string(encoded->begin(), encoded->end()) : std::string();
}

}  // namespace

// The token is checked before the body is parsed, so a refused request is logged without its body.
void GatewayService::Impl::paint(const HttpRequest& req, HttpResponse& res) {
    if (!admitted(req)) return refuse(res, req, 401, "The session token was not accepted.\n");
    std::optional<json> body = parseObject(req.body);
    const uint64_t entry = record(req, body);
    if (resting(res, entry)) return;
    if (!body) return answer(res, entry, 400, "The request body is not a JSON object.\n");

    // Each fault of another kind replaces this value, so when several are on, the last one taken
    // decides the reply's form. A paint-status fault answers at once, and any taken after it are
    // not looked at.
    std::string kind = "png";
    for (const Fault& f : take({"paint-status", "paint-empty", "paint-text", "paint-jpeg", "paint-huge", "paint-delay"})) {
        const J j(f.settings);
        if (f.kind == "paint-delay") {
            // A delay cut short because the service stops answers 503 instead of painting.
            if (!sleep(std::clamp(j.num("seconds", 1), 0.0, 3600.0))) return answer(res, entry, 503, "Stopping.\n");
        } else if (f.kind == "paint-status") {
            return answer(res, entry, static_cast<int>(std::clamp<int64_t>(j.int_("status", 500), 200, 599)),
                          j.str("text", "The painter is not available.\n"));
        } else {
            kind = f.kind;
        }
    }
    // These two answer 200 with a PNG type but no picture, and they take no painter's turn.
    if (kind == "paint-empty") return answer(res, entry, 200, "", "image/png");
    if (kind == "paint-text") return answer(res, entry, 200, "This is not a picture.\n", "image/png");

    // Waits for a turn to paint (waking when the service stops).
    while (!painters.try_acquire_for(std::chrono::milliseconds(50)))
        if (stopping()) return answer(res, entry, 503, "Stopping.\n");
    std::string encoded;
    {
        // Releases the turn acquired above on every exit from this block, the failed painting's
        // return included.
        struct Turn {
            std::counting_semaphore<64>& painters;
            ~Turn() { painters.release(); }
        } turn{painters};
        const J j(*body);
        // "inks" is passed on only when it is a string; any other value counts as none.
        const std::optional<std::string> inks =
            body->contains("inks") && (*body)["inks"].is_string() ? std::optional((*body)["inks"].get<std::string>())
                                                                    : std::nullopt;
        std::shared_ptr<const Image> image = painting(j.str("kind", "painting"), j.str("subject", ""),
                                                      j.str("aspect", "1:1"), inks);
        if (!image) return answer(res, entry, 500, "The painting failed.\n");
        encoded = bytesOf(Pict::encode(*image, kind == "paint-jpeg" ? Pict::jpeg : Pict::png));
    }
    if (kind == "paint-jpeg") return answer(res, entry, 200, encoded, "image/jpeg");
    std::string png = std::move(encoded);
    // Pads the picture with zeros to at least kHugeReply bytes; a picture already larger is sent
    // as it is.
    if (kind == "paint-huge") png.resize(std::max(png.size(), kHugeReply), '\0');
    answer(res, entry, 200, png, "image/png");
}

}  // namespace nolby::service
