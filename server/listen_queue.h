// The length of the queue of connections the kernel has taken on the
// server's behalf and the server has not yet accepted.
#pragma once

namespace ornivel_server {

// Lengthens to length (the kernel caps it at net.core.somaxconn) the queue
// of this process's socket listening on port; false when there is none.
//
// cpp-httplib 0.11, as Debian ships it, listens with a queue of 5. When
// more clients than that connect at once, the kernel drops the handshakes
// beyond it: those clients wait a second or more to try again, and some
// connections are reset. Listening again on a listening socket sets the new
// length.
bool lengthenListenQueue(int port, int length);

}  // namespace ornivel_server
