#include "GatewayCalls.h"
#include "GatewayProcess.h"

#include "../tutor/PinnedLocale.h"

using namespace nolby;
using namespace nolby::testing;

namespace {

// 2026-03-14, 10:00 UTC.
std::chrono::system_clock::time_point tenAm() { return std::chrono::system_clock::from_time_t(1773482400); }

}  // namespace

TEST(GatewayLimits, TheDaysAllowanceEndsInATextWithTheLocalTimeItResets) {
    PinnedLocale pinned("en_US", "America/New_York");
    service::Options options = quiet();
    options.allowance = 1;
    options.now = tenAm;
    Served served(options);
    Client client(served);
    const Http::Headers lesson = {{"x-nolby-op", "lesson"}};
    EXPECT_EQ(client.send("v1/messages", {{"messages", json::array()}}, lesson).status, 200);
    EXPECT_EQ(client.send().status, 200);  // not a lesson: not counted
    Outcome over = client.send("v1/messages", {{"messages", json::array()}}, lesson);
    EXPECT_EQ(over.status, std::nullopt);
    EXPECT_EQ(over.kind<Gateway::Failure>(), Gateway::Failure::Kind::allowance);
    // Midnight UTC is 8 in the evening in New York in March.
    EXPECT_EQ(over.text(), "That's today's lessons. The press reopens at 8:00\u202FPM.");
    EXPECT_EQ(served.last("/v1/messages")["headers"]["x-nolby-op"], "lesson");
}

TEST(GatewayLimits, TheRestingWindowAnswers503WithTheTimeItReopens) {
    PinnedLocale pinned("de_DE", "Europe/Berlin");
    service::Options options = quiet();
    options.rest = service::parseWindow("09:30-11:15");
    options.now = tenAm;
    Served served(options);
    Client client(served);
    Outcome out = client.send();
    EXPECT_EQ(out.kind<Gateway::Failure>(), Gateway::Failure::Kind::resting);
    EXPECT_EQ(out.text(), "The press is resting for the day. It reopens at 12:15.");
    EXPECT_EQ(client.send("v1/paint", {{"kind", "cover"}}).text(), out.text());
}

TEST(GatewayLimits, LimitBodiesWithoutADateOrWithoutSenseReadAsTomorrowOrUnreachable) {
    const std::string unreachable = "Couldn't reach the press. Check your connection and try again.";
    const std::pair<json, std::string> cases[] = {
        {{{"status", 503}, {"body", "{\"error\": \"resting\"}"}}, "The press is resting for the day. It reopens tomorrow."},
        {{{"body", "{\"error\": \"allowance\", \"resetsAt\": \"next week\"}"}},
         "That's today's lessons. The press reopens tomorrow."},
        {{{"body", "{\"error\": \"allow"}}, unreachable},
        {{{"body", "{\"error\": \"closed\", \"resetsAt\": \"2026-03-15T00:00:00Z\"}"}}, unreachable},
        {{{"body", "[\"allowance\"]"}}, unreachable},
        {{{"body", ""}}, unreachable},
    };
    Served served;
    Client client(served);
    for (const auto& [fault, text] : cases) {
        json f = fault;
        f["kind"] = "limit";
        served.fault(f);
        Outcome out = client.send();
        EXPECT_EQ(out.status, std::nullopt) << f.dump();
        EXPECT_EQ(out.text(), text) << f.dump();
    }
}

// A lesson costs one of the day's lessons only once its reply came whole: one that failed,
// broke off or ended in an error event (an overload) costs nothing, nor one the model
// refused.
TEST(GatewayLimits, ALessonIsSpentOnlyOnceItsReplyCameWhole) {
    struct Case {
        json fault;  // on the first try
        bool spent;
    };
    const Case cases[] = {
        {json(), true},
        {{{"kind", "status"}, {"status", 500}}, false},
        {{{"kind", "limit"}, {"status", 503}, {"body", "{\"error\": \"resting\"}"}}, false},
        {{{"kind", "cut"}, {"after", 5}}, false},    // it streamed, then broke off
        {{{"kind", "error"}, {"after", 4}}, false},  // an overload in the middle
        {{{"kind", "error"}, {"after", 99}}, false}, // ... even after the stop
        {{{"kind", "refusal"}}, false},
    };
    const Http::Headers lesson = {{"x-nolby-op", "lesson"}};
    for (const Case& c : cases) {
        service::Options options = quiet();
        options.allowance = 1;
        Served served(options);
        Client client(served);
        if (!c.fault.is_null()) served.fault(c.fault);
        client.send("v1/messages", {{"messages", json::array()}}, lesson);
        Outcome again = client.send("v1/messages", {{"messages", json::array()}}, lesson);
        if (c.spent) {
            EXPECT_EQ(again.kind<Gateway::Failure>(), Gateway::Failure::Kind::allowance) << c.fault.dump();
        } else {
            EXPECT_EQ(again.status, 200) << c.fault.dump();
            EXPECT_EQ(again.error, nullptr) << c.fault.dump();
        }
    }
}

// Every reply takes one of the day's turns, a lesson's too: past the ceiling, the next is
// refused as the day's allowance is. A reply the app hung up on has cost the model's work,
// and counts; one that failed does not.
TEST(GatewayLimits, TheDaysRepliesHaveACeilingOfTheirOwn) {
    service::Options options = quiet();
    options.turns = 3;
    Served served(options);
    Client client(served);
    EXPECT_EQ(client.send("v1/messages", {{"messages", json::array()}}, {{"x-nolby-op", "lesson"}}).status, 200);
    served.fault({{"kind", "error"}, {"after", 4}});
    EXPECT_EQ(client.send().status, 200);  // an overload: not counted
    served.fault({{"kind", "stall"}, {"after", 4}, {"seconds", 0.3}});
    client.begin(6);  // hung up on: counted
    ASSERT_TRUE(served.ended("/v1/messages"));
    EXPECT_EQ(client.send().status, 200);
    Outcome over = client.send();
    EXPECT_EQ(over.kind<Gateway::Failure>(), Gateway::Failure::Kind::allowance);
    EXPECT_EQ(Client(served).send().status, 200);  // another installation has its own
}

// A lesson the app cancels is given back before the app can ask again: however soon the next
// one comes, it is not refused for the one cancelled (which costs its turn, never a lesson).
TEST(GatewayLimits, ACancelledLessonIsGivenBackBeforeTheNextIsAsked) {
    service::Options options = quiet();
    options.allowance = 1;
    Served served(options);
    const std::string token = login(served.base());
    served.fault({{"kind", "stall"}, {"after", 4}, {"seconds", 600}, {"times", 20}});
    const std::string body = json{{"messages", json::array()}}.dump();
    const std::string request = lessonHead(served.service.port(), token, body.size(), "X-Nolby-Op: lesson\r\n") + body;
    for (int i = 0; i < 20; ++i) {
        RawClient lesson(served.service.port());
        lesson.send(request);
        EXPECT_EQ(statusOf(lesson.head()), 200) << i;  // it streams and stalls; then the app cancels it
    }
}
