/*
 * Finds one IPv4 connection in the kernel's table and returns its two queue sizes. The table is
 * read anew on each call, so a caller can poll it. Rows are matched by state and ports alone,
 * without the addresses. No match gives `found` false, which keeps a missing connection apart from
 * one with empty queues.
 */
#include "TcpQueues.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// The port of an address as the table writes it: "0100007F:1F90".
std::uint16_t PortIn(const std::string& address) {
  // The part after the colon is hexadecimal: "1F90" gives 8080.
  return static_cast<std::uint16_t>(std::stoul(address.substr(address.find(':') + 1), nullptr, 16));
}

std::uint16_t PortOf(int fd, bool peer) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                      : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  if (rc != 0) throw std::runtime_error("cannot name the connection's ends");
  return ntohs(address.sin_port);
}

}  // namespace

TcpQueues QueuesOf(std::uint16_t local, std::uint16_t remote) {
  std::ifstream table("/proc/net/tcp");
  if (!table) throw std::runtime_error("cannot read /proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, from, to, state, queues;
    fields >> slot >> from >> to >> state >> queues;
    // 01 is the kernel's code for ESTABLISHED, so listening and closing sockets are passed over.
    const bool established = state == "01";
    if (!established || (local != 0 && PortIn(from) != local) || PortIn(to) != remote) continue;
    // The field is sent:received in hex: "00000010:00000000" means 16 bytes unacknowledged and
    // none unread.
    const std::size_t colon = queues.find(':');
    return {std::stoul(queues.substr(0, colon), nullptr, 16),
            std::stoul(queues.substr(colon + 1), nullptr, 16), true};
  }
  return {};
}

std::uint16_t SocketLocalPort(int fd) { return PortOf(fd, false); }
std::uint16_t SocketPeerPort(int fd) { return PortOf(fd, true); }
