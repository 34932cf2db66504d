#pragma once
// The few calls tests make of a nolby-gateway program at `base`: log in, ask (one at a time
// or many at once), queue replies, revoke.

#include "GatewayTestSupport.h"

#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace nolby::testing {

// A token from the unsupported login at `base`; empty when there was none.
inline std::string login(const std::string& base) {
    const json reply = json::parse(post(base, "v1/attest", {{"unsupported", true}}).body, nullptr, false);
    return reply.is_object() ? reply.value("token", "") : "";
}

// The status of a lesson (or, with `lesson` false, another tutor request) asked with `token`;
// the reply is a short scripted one queued first.
inline int ask(const std::string& base, const std::string& token, bool lesson = true) {
    Http::Headers headers = {{"authorization", "Bearer " + token}};
    if (lesson) headers.push_back({"x-nolby-op", "lesson"});
    return post(base, "v1/messages", {{"messages", json::array()}}, headers).status;
}

inline void queue(const std::string& base, int replies) {
    for (int i = 0; i < replies; ++i)
        EXPECT_EQ(post(base, "_control/queue", {{"text", "{\"t\":\"p\",\"text\":\"Hi.\"}\n"}}).status, 200);
}

// The statuses of `n` requests made at once, `ask(i)` making the i-th.
inline std::vector<int> atOnce(int n, const std::function<int(int)>& ask) {
    std::latch ready(n);
    std::vector<int> statuses(n);
    std::vector<std::thread> askers;
    for (int i = 0; i < n; ++i)
        askers.emplace_back([&, i] {
            ready.arrive_and_wait();
            statuses[i] = ask(i);
        });
    for (std::thread& t : askers) t.join();
    return statuses;
}

// Revokes the tokens of `token`'s installation on every gateway sharing the state of `base`.
inline int revoke(const std::string& base, const std::string& token) {
    return post(base, "_control/fault", {{"kind", "revoke"}, {"token", token}}).status;
}

}  // namespace nolby::testing
