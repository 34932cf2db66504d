#pragma once
// The TCP sockets a server on 127.0.0.1 holds, as `ss -tmi` shows them, asked of the kernel
// directly (sock_diag over netlink): their state, their receive and send memory (what a
// connection costs the machine beyond the server's own memory), and how long since data last
// went out on them. Sockets the server has closed but the kernel still holds (orphans) are
// among them. Shared by the tests and the benches; asserts nothing.

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace nolby::testing {

// Whether a whole netlink message starts at h with `left` bytes read: the kernel's NLMSG_OK,
// with the message's unsigned length compared as unsigned (the macro mixes signs).
inline bool wholeNetlinkMessage(const nlmsghdr* h, int left) {
    return left >= static_cast<int>(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) &&
           h->nlmsg_len <= static_cast<unsigned>(left);
}

struct ServerSocket {
    int state = 0;               // TCP_ESTABLISHED, TCP_FIN_WAIT1, ...
    uint32_t remote = 0;         // the client's address, in network order
    int remotePort = 0;
    long receiving = 0;          // bytes of receive memory (skmem's r)
    long sending = 0;            // bytes of send memory queued (skmem's w)
    uint32_t sinceDataSent = 0;  // milliseconds since data last went out
    bool orphan() const { return state != TCP_ESTABLISHED && state != TCP_CLOSE_WAIT && state != TCP_LISTEN; }
};

// Every TCP socket (in any state) whose local end is on `port` and whose remote end is on
// `from` (an IPv4 address in network order; 0: any), the listener aside.
inline std::vector<ServerSocket> serverSockets(int port, uint32_t from = 0) {
    std::vector<ServerSocket> sockets;
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return sockets;
    struct {
        nlmsghdr head;
        inet_diag_req_v2 ask;
    } request{};
    request.head.nlmsg_len = sizeof request;
    request.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.head.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.ask.sdiag_family = AF_INET;
    request.ask.sdiag_protocol = IPPROTO_TCP;
    request.ask.idiag_ext = (1 << (INET_DIAG_SKMEMINFO - 1)) | (1 << (INET_DIAG_INFO - 1));
    request.ask.idiag_states = ~0u & ~(1u << TCP_LISTEN) & ~(1u << TCP_TIME_WAIT);
    if (::send(fd, &request, sizeof request, 0) != static_cast<ssize_t>(sizeof request)) {
        ::close(fd);
        return sockets;
    }
    std::vector<char> buffer(1 << 16);
    for (bool done = false; !done;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        int left = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); wholeNetlinkMessage(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            if (ntohs(socket->id.idiag_sport) != port || (from && socket->id.idiag_dst[0] != from)) continue;
            ServerSocket s;
            s.state = socket->idiag_state;
            s.remote = socket->id.idiag_dst[0];
            s.remotePort = ntohs(socket->id.idiag_dport);
            int attributes = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
            for (auto* a = reinterpret_cast<rtattr*>(const_cast<inet_diag_msg*>(socket) + 1); RTA_OK(a, attributes);
                 a = RTA_NEXT(a, attributes)) {
                if (a->rta_type == INET_DIAG_SKMEMINFO) {
                    const auto* memory = static_cast<const uint32_t*>(RTA_DATA(a));
                    s.receiving = static_cast<long>(memory[SK_MEMINFO_RMEM_ALLOC]);
                    s.sending = static_cast<long>(memory[SK_MEMINFO_WMEM_QUEUED]);
                } else if (a->rta_type == INET_DIAG_INFO && RTA_PAYLOAD(a) >= offsetof(tcp_info, tcpi_last_data_sent) + 4) {
                    tcp_info info{};
                    std::memcpy(&info, RTA_DATA(a), std::min<size_t>(RTA_PAYLOAD(a), sizeof info));
                    s.sinceDataSent = info.tcpi_last_data_sent;
                }
            }
            sockets.push_back(s);
        }
    }
    ::close(fd);
    return sockets;
}

// The bytes of receive memory (skmem's r) of each TCP connection whose local end is on
// `port` and whose remote end is on `from` (0: any), established or closed by its client.
inline std::vector<long> receiveMemory(int port, uint32_t from = 0) {
    std::vector<long> memory;
    for (const ServerSocket& s : serverSockets(port, from))
        if (!s.orphan()) memory.push_back(s.receiving);
    return memory;
}

}  // namespace nolby::testing
