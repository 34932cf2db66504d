#pragma once
// Who would take a TCP connection to a local address, known before the connection is made:
// the listening sockets of this network namespace as the kernel lists them (the tables "tcp"
// and "tcp6" of /proc/net), each with the user who made it. A client that must not talk to
// another user's server asks here first and connects only when every listener it could
// reach is its own user's.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <sys/types.h>

namespace nolby {

class TcpListeners {
public:
    // An address and port, IPv4 written as IPv6 (::ffff:a.b.c.d), as a listener that takes
    // both families sees it.
    struct Endpoint {
        std::array<uint8_t, 16> ip{};
        uint16_t port = 0;
        bool operator==(const Endpoint&) const = default;
    };
    struct Listener {
        Endpoint at;
        uid_t owner = 0;
        bool operator==(const Listener&) const = default;
    };

    // An IPv4 or IPv6 socket address; none for any other family.
    static std::optional<Endpoint> endpoint(const sockaddr& address);
    // The listening sockets of one table's text; lines that do not read as one are left out.
    static std::vector<Listener> parse(std::string_view table);
    // The listening sockets in the tables of `folder`. None when a table is there but cannot
    // be read: then nobody can be told apart. A table that is missing lists nothing (without
    // IPv6 there is no "tcp6", and no IPv6 socket either).
    static std::optional<std::vector<Listener>> listed(const std::filesystem::path& folder = "/proc/net");
    // Whether a connection to `to` may be taken by a socket listening at `listener`: one bound
    // to that address, or to the wildcard of its family. The tables do not tell an IPv6
    // wildcard that takes IPv4 too from one that does not, so it counts for both; and a
    // connection to a wildcard address may reach any listener on its port.
    static bool reaches(const Endpoint& to, const Endpoint& listener);
};

}  // namespace nolby
