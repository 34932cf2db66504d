#pragma once
// The kernel's receive memory of the TCP connections a server on 127.0.0.1 holds, as `ss -tm`
// shows it, asked of the kernel directly (sock_diag over netlink): what a connection costs the
// machine beyond the server's own memory. Shared by the tests and the benches; asserts nothing.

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

// The bytes of receive memory (skmem's r) of each TCP connection whose local end is on
// `port` and whose remote end is on `from` (an IPv4 address in network order; 0: any).
inline std::vector<long> receiveMemory(int port, uint32_t from = 0) {
    std::vector<long> memory;
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return memory;
    struct {
        nlmsghdr head;
        inet_diag_req_v2 ask;
    } request{};
    request.head.nlmsg_len = sizeof request;
    request.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.head.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.ask.sdiag_family = AF_INET;
    request.ask.sdiag_protocol = IPPROTO_TCP;
    request.ask.idiag_ext = 1 << (INET_DIAG_SKMEMINFO - 1);
    request.ask.idiag_states = (1 << TCP_ESTABLISHED) | (1 << TCP_CLOSE_WAIT);
    if (::send(fd, &request, sizeof request, 0) != static_cast<ssize_t>(sizeof request)) {
        ::close(fd);
        return memory;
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
            int attributes = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
            for (auto* a = reinterpret_cast<rtattr*>(const_cast<inet_diag_msg*>(socket) + 1); RTA_OK(a, attributes);
                 a = RTA_NEXT(a, attributes))
                if (a->rta_type == INET_DIAG_SKMEMINFO)
                    memory.push_back(static_cast<long>(static_cast<const uint32_t*>(RTA_DATA(a))[SK_MEMINFO_RMEM_ALLOC]));
        }
    }
    ::close(fd);
    return memory;
}

}  // namespace nolby::testing
