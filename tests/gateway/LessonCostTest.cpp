// What a lesson costs the gateway is bounded by what was sent: the offline demo tutor's reply
// to a large question echoes only its start, and while that reply waits for its client, the
// request's share of the body budget is what the reply keeps, not its body.
#include "GatewayProcess.h"
#include "GatewayTestSupport.h"
#include "LargeQuestion.h"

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
    const std::string body = lessonWith(firstTurnContext(largeQuestion(4u << 20))).dump();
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
