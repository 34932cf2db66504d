#pragma once
// What the kernel holds of a connection's socket, for the HTTP layer's judgement of its client:
// whether it has taken what was written to it, how long since anything could be sent to it,
// and how much it sent. One system call each; any thread, for a descriptor still open.

#include <cstddef>
#include <cstdint>

namespace nolby::service {

struct SocketState {
    size_t untaken = 0;  // bytes written that its client has not acknowledged (sent or not)
    size_t unsent = 0;   // of those, bytes not sent yet (its client has no room for them)
    size_t unread = 0;   // bytes come from its client that nobody has read yet
    bool reset = false;  // the connection is over (its client reset it), though the descriptor is open
    uint64_t received = 0;        // bytes come from its client, in all
    uint64_t taken = 0;           // bytes written to it that its client has acknowledged, in all
    uint32_t sinceDataSent = 0;   // milliseconds since data last went out to it
};

// Bytes written to the socket that its client has not acknowledged yet.
size_t untakenBytes(int fd);
// Everything above, for a connection whose client's part is to be judged.
SocketState socketState(int fd);
// Makes the socket's close abortive: whatever it still holds is dropped and its client is
// sent a reset, so nothing of it outlives the descriptor.
void closeAbortively(int fd);

}  // namespace nolby::service
