#pragma once
// A port of 127.0.0.1 that nothing listens on just now, for a server a test starts on a port
// it names (another may take it meanwhile: such a start is tried again, or fails clearly).
// It is drawn from below the kernel's range for ephemeral ports, so that neither a server
// started on port 0 nor the local end of any connection on this machine is handed it while
// the test holds it unbound (as between a gateway's restarts on it).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

namespace nolby::testing {

// Binds a socket to 127.0.0.1:port (0: any) and gives the port it got; 0 when it could not.
inline int bindLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof a;
    int got = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        got = ntohs(a.sin_port);
    ::close(fd);
    return got;
}

inline int freePort() {
    int ephemeralFrom = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralFrom;
    const int from = std::max(1024, ephemeralFrom - 12000);
    if (from < ephemeralFrom) {
        std::mt19937 draw(std::random_device{}());
        std::uniform_int_distribution<int> port(from, ephemeralFrom - 1);
        for (int tries = 0; tries < 200; ++tries)
            if (const int got = bindLoopback(port(draw))) return got;
    }
    return bindLoopback(0);
}

}  // namespace nolby::testing
