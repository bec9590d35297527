#pragma once

namespace quorvane::testing {

// cpp-httplib listens with a backlog of 5: a burst of simultaneous connections overflows it and
// the kernel drops SYNs, so some connections wait a one-second retransmission. Calling listen()
// again on the listening socket of `port` raises its backlog to the system's maximum.
void WidenListenBacklog(int port);

}  // namespace quorvane::testing
