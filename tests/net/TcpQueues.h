// What a test can see of a TCP connection over 127.0.0.1 without the program's own descriptor: the
// kernel's queues of each end, as /proc/net/tcp shows them.
#pragma once

#include <cstdint>

struct TcpQueues {
  unsigned long unacknowledged = 0;  // sent, not yet acknowledged by the other end
  unsigned long unread = 0;          // received, not yet read by the program
  bool found = false;
};

// The established connection from local port `local` (0: any) to remote port `remote`.
TcpQueues QueuesOf(std::uint16_t local, std::uint16_t remote);

// The ports of a connected socket's two ends.
std::uint16_t SocketLocalPort(int fd);
std::uint16_t SocketPeerPort(int fd);
