// What a lesson costs the gateway is bounded by what was sent: the offline demo tutor's reply
// to a large question echoes only its start, and while that reply waits for its client, the
// request's share of the body budget is what the reply keeps, not its body.
#include "GatewayProcess.h"
#include "GatewayTestSupport.h"

using namespace nolby;
using namespace nolby::testing;

namespace {

size_t bodyBytes(const GatewayProcess& g) {
    const json load = json::parse(get(g.base, "_control/load").body, nullptr, false);
    return load.is_object() ? load.value("bodyBytes", size_t(0)) : 0;
}

}  // namespace

TEST(GatewayLessonCost, WhileALargeQuestionsReplyWaitsItsShareOfTheBudgetIsWhatTheReplyKeeps) {
    GatewayProcess gateway({"--port", "0", "--control"});
    ASSERT_FALSE(gateway.base.empty()) << gateway.errors();
    const json login = json::parse(post(gateway.base, "v1/attest", {{"unsupported", true}}).body, nullptr, false);
    ASSERT_TRUE(login.is_object() && login.contains("token"));
    // The reply stops after its first events, until its client goes.
    ASSERT_EQ(post(gateway.base, "_control/fault", {{"kind", "stall"}, {"after", 4}, {"seconds", 600}}).status, 200);
    std::string question = "What is photosynthesis? ";
    while (question.size() < (4u << 20)) question += "Light, water and leaves. ";
    const std::string context = "This is the FIRST turn of a new notebook: send a plan.\n\n"
                                "Their new writing since your last reply:\n"
                                "  u1 typed at 10,56 on page 1: “" + question + "”\n";
    const std::string body =
        json{{"messages", {{{"role", "user"}, {"content", {{{"type", "text"}, {"text", context}}}}}}}}.dump();
    RawClient lesson(gateway.port);
    ASSERT_TRUE(lesson.send(lessonHead(gateway.port, login["token"], body.size()) + body));
    ASSERT_EQ(statusOf(lesson.head(60)), 200);
    // Decided, the lesson holds what its short reply keeps (its body took some 8 MB of it).
    const size_t held = bodyBytes(gateway);
    EXPECT_GT(held, 0u);
    EXPECT_LT(held, 64u << 10);
    // Its client gone, nothing.
    ::shutdown(lesson.fd, SHUT_RDWR);
    EXPECT_TRUE(within(20, [&] { return bodyBytes(gateway) == 0; }));
}
