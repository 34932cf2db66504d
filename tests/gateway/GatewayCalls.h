#pragma once
// The few calls tests make of a nolby-gateway program at `base`: log in, ask (one at a time
// or many at once), queue replies, revoke.

#include "GatewayTestSupport.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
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

// The app's login, as it makes it: a challenge, then the login without attestation.
inline int appLogin(const std::string& base) {
    const int challenge = post(base, "v1/challenge", json::object()).status;
    if (challenge != 200) return challenge;
    return post(base, "v1/attest", {{"unsupported", true}}).status;
}

// Waits up to `seconds` for the app's login in a thread of its own, so that a login stuck
// behind others fails the test instead of hanging it.
inline std::optional<int> appLoginWithin(const std::string& base, double seconds) {
    auto status = std::make_shared<std::atomic<int>>(0);
    std::thread([base, status] { *status = appLogin(base); }).detach();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (*status != 0) return status->load();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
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
