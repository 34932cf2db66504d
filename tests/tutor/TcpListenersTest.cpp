// The kernel's tables of TCP sockets read for their listeners and owners, and which listener a
// connection to an address may land on. Lines are written as this (little-endian) machine's
// kernel writes them; the real tables are checked against sockets the test opens.

#include "tutor/TcpListeners.h"

#include "../TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

using namespace nolby;
namespace fs = std::filesystem;
using Endpoint = TcpListeners::Endpoint;
using Listener = TcpListeners::Listener;

namespace {

sockaddr_storage socketAddress(const char* ip, uint16_t port) {
    sockaddr_storage s{};
    if (std::string(ip).find(':') == std::string::npos) {
        auto* a = reinterpret_cast<sockaddr_in*>(&s);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        EXPECT_EQ(::inet_pton(AF_INET, ip, &a->sin_addr), 1) << ip;
    } else {
        auto* a = reinterpret_cast<sockaddr_in6*>(&s);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        EXPECT_EQ(::inet_pton(AF_INET6, ip, &a->sin6_addr), 1) << ip;
    }
    return s;
}

std::optional<Endpoint> endpointOf(const sockaddr_storage& s) {
    return TcpListeners::endpoint(reinterpret_cast<const sockaddr&>(s));
}

Endpoint at(const char* ip, uint16_t port) { return endpointOf(socketAddress(ip, port)).value_or(Endpoint{}); }

// A table line with the columns the kernel writes, from the local address on.
std::string line(const std::string& local, const std::string& state, const std::string& owner) {
    return "   3: " + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000  " + owner +
           "        0 41234 1 0000000000000000 100 0 0 10 0";
}

}  // namespace

TEST(TcpListeners, ReadsListeningSocketsAndTheirOwnersFromTableLines) {
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "the lines are written as a little-endian kernel writes them";
    struct Case {
        std::string text;
        std::optional<Listener> listener;
    };
    const std::string v6 = "0000000000000000";
    const Case cases[] = {
        {line("0100007F:2253", "0A", "1000"), Listener{at("127.0.0.1", 8787), 1000}},
        {line("00000000:2253", "0A", "0"), Listener{at("0.0.0.0", 8787), 0}},
        {line("0101A8C0:0050", "0A", "65534"), Listener{at("192.168.1.1", 80), 65534}},
        {line(v6 + "0000000001000000:2253", "0A", "1000"), Listener{at("::1", 8787), 1000}},
        {line(v6 + "0000000000000000:2253", "0A", "33"), Listener{at("::", 8787), 33}},
        // IPv4 on an IPv6 socket
        {line(v6 + "FFFF00000100007F:2253", "0A", "1000"), Listener{at("127.0.0.1", 8787), 1000}},
        {line("0100007F:2253", "01", "1000"), std::nullopt},  // a connection, not a listener
        {line("0100007F:2253", "06", "0"), std::nullopt},
        {line("0100007F:2253", "0a", "1000"), std::nullopt},
        {line("0100007F:22G3", "0A", "1000"), std::nullopt},
        {line("0100007F", "0A", "1000"), std::nullopt},
        {line("100007F:2253", "0A", "1000"), std::nullopt},
        {line("0100007F:2253", "0A", "-1"), std::nullopt},
        {line("0100007F:2253", "0A", "4294967296"), std::nullopt},
        {line("0100007F:2253", "0A", "x"), std::nullopt},
        {"  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout", std::nullopt},
        {"   3: 0100007F:2253 00000000:0000 0A 00000000:00000000 00:00000000", std::nullopt},
        {"", std::nullopt},
    };
    std::string table;
    std::vector<Listener> expected;
    for (const Case& c : cases) {
        const std::vector<Listener> got = TcpListeners::parse(c.text);
        EXPECT_EQ(got, c.listener ? std::vector<Listener>{*c.listener} : std::vector<Listener>{}) << c.text;
        table += c.text + "\n";
        if (c.listener) expected.push_back(*c.listener);
    }
    EXPECT_EQ(TcpListeners::parse(table), expected);  // a whole table, line by line
}

TEST(TcpListeners, AConnectionReachesListenersOnItsAddressOrOnAWildcardOfItsFamily) {
    struct Case {
        const char* to;
        const char* listener;
        bool reaches;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", true}, {"127.0.0.1", "0.0.0.0", true}, {"127.0.0.1", "::", true},
        {"127.0.0.1", "127.0.0.2", false}, {"127.0.0.1", "::1", false},  {"::1", "::1", true},
        {"::1", "::", true},               {"::1", "0.0.0.0", false},     {"::1", "127.0.0.1", false},
        {"0.0.0.0", "127.0.0.1", true},    {"::", "::1", true},           {"192.168.1.1", "0.0.0.0", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TcpListeners::reaches(at(c.to, 8787), at(c.listener, 8787)), c.reaches) << c.to << " " << c.listener;
        EXPECT_FALSE(TcpListeners::reaches(at(c.to, 8787), at(c.listener, 8788))) << c.to << " " << c.listener;
    }
}

// The kernel's own tables list a socket this test listens on, with this user as its owner, and
// do not list one that is bound but not listening.
TEST(TcpListeners, TheKernelsTablesListThisProcesssListenersWithTheirOwner) {
    for (const char* ip : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(ip);
        std::optional<Endpoint> bound[2];  // listening, only bound
        int fds[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            sockaddr_storage s = socketAddress(ip, 0);
            socklen_t length = sizeof s;
            fds[i] = ::socket(s.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::bind(fds[i], reinterpret_cast<sockaddr*>(&s), length) != 0) break;  // no IPv6 here
            if (i == 0) {
                ASSERT_EQ(::listen(fds[i], 1), 0);
            }
            ASSERT_EQ(::getsockname(fds[i], reinterpret_cast<sockaddr*>(&s), &length), 0);
            bound[i] = endpointOf(s);
        }
        if (bound[0] && bound[1]) {
            const std::optional<std::vector<Listener>> listed = TcpListeners::listed();
            ASSERT_TRUE(listed);
            const auto found = [&](const Endpoint& e) {
                return std::count_if(listed->begin(), listed->end(), [&](const Listener& l) { return l.at == e; });
            };
            EXPECT_EQ(found(*bound[0]), 1);
            EXPECT_EQ(found(*bound[1]), 0);
            EXPECT_NE(std::find(listed->begin(), listed->end(), Listener{*bound[0], ::geteuid()}), listed->end());
        }
        for (int fd : fds) ::close(fd);
    }
}

// Missing tables list nothing; a table there but unreadable tells nothing at all.
TEST(TcpListeners, AMissingTableListsNothingAndAnUnreadableOneTellsNothing) {
    test::TempFolder folder;
    EXPECT_EQ(TcpListeners::listed(folder.path), std::vector<Listener>{});
    fs::create_directory(folder.path / "tcp6");  // not a file
    EXPECT_EQ(TcpListeners::listed(folder.path), std::nullopt);
}
