/*
 * Sends requests through the gateway to a served model and painter, then checks what the client
 * gets back. The tests cover the order of events and the usage counts on a whole reply, identical
 * lines however the stream is framed, and how cuts, stalls, cancels, model faults and paint faults
 * reach the client. Each test builds a Served and a Client on it. It may arm one fault with
 * served.fault and queue a reply text with served.queue before sending. The helpers below turn an
 * Outcome's pieces back into parsed data events, their types and the reply text they carry, so
 * that text can be compared with the queued reply.
 */
#include "GatewayTestSupport.h"

#include "platform/Pict.h"

#include <thread>

using namespace nolby;
using namespace nolby::testing;

namespace {

// A reply of many lines, long enough that a stream cut off midway still has more to send.
std::string reply(int lines = 40) {
    // Each line is one JSON object with its own number and some multi-byte characters (accented
    // letters, a check mark, an emoji). Any byte-level split or cut can therefore land inside a
    // character, and 40 lines give the cut and stall tests room to stop partway.
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "{\"t\":\"p\",\"text\":\"line " + std::to_string(i) + " — naïve café ✓ 🙂\"}\n";
    return text;
}

// The data of each "data:" line, as the model client reads it.
std::vector<json> events(const Outcome& out) {
    std::vector<json> data;
    for (const std::string& line : out.pieces)
        if (line.rfind("data:", 0) == 0) data.push_back(json::parse(line.substr(5)));
    return data;
}

// The reply text the events carry.
std::string text(const Outcome& out) {
    std::string all;
    for (const json& e : events(out))
        if (e["type"] == "content_block_delta" && e["delta"]["type"] == "text_delta") all += e["delta"]["text"];
    return all;
}

std::vector<std::string> types(const Outcome& out) {
    std::vector<std::string> t;
    // The tests compare the length of this list with a fault's "after" value: a cut after 6 leaves
    // 6 types, and an error after 4 adds its own event to make 5.
    for (const json& e : events(out)) t.push_back(e["type"]);
    return t;
}

}  // namespace

TEST(GatewayStream, EventsComeInTheirRealOrderWithUsageAndWholeCharacters) {
    Served served;
    Client client(served);
    served.queue(reply());
    Outcome out = client.send();
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.error, nullptr);
    EXPECT_EQ(text(out), reply());
    std::vector<std::string> t = types(out);
    // At least eight events are needed so the three opening and three closing types checked below
    // are distinct, with at least two events between them.
    ASSERT_GT(t.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 3),
              (std::vector<std::string>{"message_start", "content_block_start", "ping"}));
    EXPECT_EQ(std::vector<std::string>(t.end() - 3, t.end()),
              (std::vector<std::string>{"content_block_stop", "message_delta", "message_stop"}));
    std::vector<json> e = events(out);
    // Input usage rides on the first event (message_start). Output usage and the stop reason ride
    // on the second to last (message_delta), which fits the closing order asserted above.
    EXPECT_GT(e.front()["message"]["usage"]["input_tokens"].get<int>(), 0);
    EXPECT_GT(e[e.size() - 2]["usage"]["output_tokens"].get<int>(), 0);
    EXPECT_EQ(e[e.size() - 2]["delta"]["stop_reason"], "end_turn");
    // Every piece is valid text on its own: no character was cut in two.
    for (const json& ev : e) {
        if (ev["type"] == "content_block_delta") {
            const json text = ev["delta"]["text"];
            // Wrapped in EXPECT_NO_THROW so that a text which fails to dump or parse is reported
            // as a failure instead of ending the test.
            EXPECT_NO_THROW(EXPECT_EQ(json::parse(text.dump()), text));
        }
    }
}

TEST(GatewayStream, WrittenAByteAtATimeOrWithCrLfTheLinesAreTheSame) {
    Served served;
    Client client(served);
    served.queue(reply());
    const Outcome plain = client.send();
    // A one-byte split and CR LF line endings change only the framing: the pieces handed up must
    // equal those of the unfaulted send above, one for one.
    for (const json& fault : {json{{"kind", "split"}, {"bytes", 1}}, json{{"kind", "crlf"}}}) {
        served.fault(fault);
        served.queue(reply());
        Outcome out = client.send();
        EXPECT_EQ(out.error, nullptr) << fault.dump();
        EXPECT_EQ(out.pieces, plain.pieces) << fault.dump();
    }
    served.fault({{"kind", "bare-data"}});
    served.queue(reply());
    Outcome bare = client.send();
    EXPECT_EQ(text(bare), reply());
    for (const std::string& line : bare.pieces) {
        if (line.rfind("data", 0) == 0) {
            // With bare-data the reply text still comes through whole, and each piece starting
            // with "data" must start with "data:{", the colon followed directly by the object.
            EXPECT_EQ(line.rfind("data:{", 0), 0u) << line;
        }
    }
}

TEST(GatewayStream, ACutStreamEndsInConnectionLostAfterWhatArrived) {
    Served served;
    Client client(served);
    served.fault({{"kind", "cut"}, {"after", 6}});
    served.queue(reply());
    Outcome out = client.send();
    // After a cut at six events the client reports connectionLost and keeps the six events that
    // did arrive. Their text is a prefix of the reply, and the served log records the end as
    // "cut".
    EXPECT_EQ(out.kind<Http::Failure>(), Http::Failure::Kind::connectionLost);
    EXPECT_EQ(out.text(), "The connection was lost. Try again.");
    EXPECT_EQ(types(out).size(), 6u);
    EXPECT_EQ(reply().rfind(text(out), 0), 0u);  // what came is the start of the reply
    EXPECT_EQ(served.last("/v1/messages")["ended"], "cut");
}

TEST(GatewayStream, AStalledStreamTimesOutOnTheIdleLimit) {
    Served served;
    Client client(served);
    served.fault({{"kind", "stall"}, {"after", 4}, {"seconds", 20}});
    served.queue(reply());
    // The service pauses 20 seconds after four events while this call allows only one, so the
    // timeout fires first and the four events already sent stay in the outcome.
    Outcome out = client.send("v1/messages", {{"messages", json::array()}}, {}, /*timeout=*/1);
    EXPECT_EQ(out.kind<Http::Failure>(), Http::Failure::Kind::timedOut);
    EXPECT_EQ(types(out).size(), 4u);
}

TEST(GatewayStream, ACancelStopsTheTransferAndDeliversNothingMore) {
    Served served;
    Client client(served);
    served.fault({{"kind", "stall"}, {"after", 4}, {"seconds", 0.5}});
    // 400 lines make the reply far longer than the 40 events allowed below, so a transfer that
    // carried on after the cancel would show in the count.
    served.queue(reply(400));
    Outcome out;
    std::shared_ptr<Gateway::Call> call;
    size_t atCancel = 0;
    Gateway::Reader reader;
    reader.lines = true;
    reader.onBody = [&](std::string_view line) {
        out.pieces.emplace_back(line);
        // Cancels from inside onBody on the first data line. The cancelled() guard makes this run
        // once, so atCancel records the piece count at that moment and no later.
        if (line.rfind("data:", 0) == 0 && !call->cancelled()) {
            call->cancel();
            atCancel = out.pieces.size();
        }
    };
    // After a cancel onEnd must not be called at all, so out.ended stays false as asserted at the
    // end.
    reader.onEnd = [&](std::exception_ptr) { out.ended = true; };
    call = client.gateway->send("v1/messages", {{"messages", json::array()}}, {}, 30, std::move(reader));
    // The service notices the client has gone when it writes again after its pause.
    json entry;
    // Runs the client loop for up to 200 rounds of 0.05 s, about ten seconds in all, until the
    // served log for the route gains an "ended" field.
    for (int i = 0; i < 200 && !entry.contains("ended"); ++i) {
        client.loop->runFor(0.05);
        entry = served.last("/v1/messages");
    }
    EXPECT_EQ(entry.value("ended", ""), "early");
    EXPECT_LT(entry.value("events", size_t(0)), 40u);  // of thousands
    EXPECT_EQ(out.pieces.size(), atCancel);
    EXPECT_FALSE(out.ended);
}

TEST(GatewayStream, EachFaultOfTheReplyReachesTheClientAsTheModelWouldSendIt) {
    Served served;
    Client client(served);
    // Returns the last event of the given type, or a null json when none came.
    auto last = [](const Outcome& out, const std::string& type) {
        json found;
        for (const json& e : events(out))
            if (e["type"] == type) found = e;
        return found;
    };

    served.fault({{"kind", "status"}, {"status", 500}, {"text", "The tutor is out.\nBack soon.\n"}});
    Outcome status = client.send();
    EXPECT_EQ(status.status, 500);
    // With line reading, the 500's body arrives as one piece per line; the trailing newline yields
    // no empty piece.
    EXPECT_EQ(status.pieces, (std::vector<std::string>{"The tutor is out.", "Back soon."}));

    served.fault({{"kind", "refusal"}, {"category", "cyber"}});
    json withCategory = last(client.send(), "message_delta");
    EXPECT_EQ(withCategory["delta"]["stop_reason"], "refusal");
    // A refusal puts stop_reason "refusal" on message_delta. stop_details is present only when the
    // fault names a category.
    EXPECT_EQ(withCategory["delta"]["stop_details"]["category"], "cyber");
    served.fault({{"kind", "refusal"}});
    json without = last(client.send(), "message_delta");
    EXPECT_EQ(without["delta"]["stop_reason"], "refusal");
    EXPECT_FALSE(without["delta"].contains("stop_details"));

    served.fault({{"kind", "error"}, {"after", 4}, {"message", "Overloaded"}});
    Outcome error = client.send();
    EXPECT_EQ(types(error).size(), 5u);
    // An error after four events ends with a fifth event shaped as an overloaded error carrying
    // the given message; with "bare" the error event holds only its type.
    EXPECT_EQ(events(error).back(), (json{{"type", "error"}, {"error", {{"type", "overloaded_error"}, {"message", "Overloaded"}}}}));
    served.fault({{"kind", "error"}, {"bare", true}});
    EXPECT_EQ(events(client.send()).back(), (json{{"type", "error"}}));
}

TEST(GatewayStream, PaintFaultsReachThePainterAsBytes) {
    Served served;
    Client client(served);
    const json body = {{"kind", "painting"}, {"subject", "a heron"}, {"aspect", "4:3"}};
    auto paint = [&](std::optional<json> fault) {
        if (fault) served.fault(*fault);
        // Lines are off so the body comes back as raw bytes that can be decoded as an image.
        return client.send("v1/paint", body, {}, 150, /*lines=*/false);
    };
    Outcome normal = paint(std::nullopt);
    EXPECT_EQ(normal.status, 200);
    const std::string png = normal.bytes();
    std::shared_ptr<const Image> image = Pict::image({reinterpret_cast<const uint8_t*>(png.data()), png.size()});
    ASSERT_TRUE(image);
    // The unfaulted picture must decode at 768 by 576, which is the 4:3 aspect asked for in the
    // body.
    EXPECT_EQ(image->width(), 768);
    EXPECT_EQ(image->height(), 576);

    EXPECT_EQ(paint(json{{"kind", "paint-status"}, {"status", 500}}).status, 500);
    Outcome empty = paint(json{{"kind", "paint-empty"}});
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.bytes(), "");
    EXPECT_EQ(paint(json{{"kind", "paint-text"}}).bytes(), "This is not a picture.\n");
    // The paint-jpeg fault's bytes must begin with the JPEG start marker.
    EXPECT_EQ(paint(json{{"kind", "paint-jpeg"}}).bytes().substr(0, 3), "\xFF\xD8\xFF");
    Outcome huge = paint(json{{"kind", "paint-huge"}});
    EXPECT_GT(huge.bytes().size(), 30'000'000u);
    // The oversized reply begins with exactly the bytes of the normal picture.
    EXPECT_EQ(huge.bytes().substr(0, png.size()), png);
    Outcome late = paint(json{{"kind", "paint-delay"}, {"seconds", 0.2}});
    EXPECT_EQ(late.bytes(), png);  // the same subject paints the same picture
}
