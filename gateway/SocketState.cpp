// The kernel's own headers, for the fields of tcp_info that glibc's copy lacks (the bytes a
// connection received). No source of the HTTP layer includes <netinet/tcp.h> beside them.
#include "SocketState.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

namespace nolby::service {

namespace {

constexpr uint8_t kClosedState = 7;  // the kernel's TCP_CLOSE, which <linux/tcp.h> does not carry

size_t socketQueue(int fd, unsigned long which) {
    int bytes = 0;
    return ::ioctl(fd, which, &bytes) == 0 && bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

}  // namespace

size_t untakenBytes(int fd) { return socketQueue(fd, SIOCOUTQ); }

SocketState socketState(int fd) {
    SocketState s;
    s.untaken = socketQueue(fd, SIOCOUTQ);
    s.unsent = socketQueue(fd, SIOCOUTQNSD);
    s.unread = socketQueue(fd, SIOCINQ);
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0) {
        s.reset = info.tcpi_state == kClosedState;
        s.sinceDataSent = info.tcpi_last_data_sent;
        if (length >= offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) s.taken = info.tcpi_bytes_acked;
        if (length >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) s.received = info.tcpi_bytes_received;
    }
    return s;
}

void closeAbortively(int fd) {
    const linger now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

}  // namespace nolby::service
