// A TCP connection to a device server: the host looked up (a name, IPv4 or IPv6), each address
// tried within one connect time-out, reads that wait at most a given time and give what came, and
// a dropped connection reported as soon as the system knows it. The client never listens.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rfc2217 {

constexpr std::chrono::milliseconds kConnectTimeout{3000};

// A device server's endpoint as written everywhere: "192.0.2.7:4001", "[2001:db8::7]:4001".
std::string HostPort(const std::string& host, std::uint16_t port);

class TcpConnection {
 public:
  // Throws NetError (Resolve or Connect) with the system's reason and the address tried.
  TcpConnection(const std::string& host, std::uint16_t port,
                std::chrono::milliseconds timeout = kConnectTimeout);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // The bytes that arrive within `timeoutMs` (at most `max`, without waiting for more once some
  // came); none when the time passed. Throws NetError Lost when the server closed the connection
  // or it failed.
  std::vector<std::uint8_t> Read(std::size_t max, int timeoutMs);
  // Sends `bytes`, waiting at most `timeoutMs` for room; gives how many went. Throws NetError Lost.
  std::size_t Write(const std::vector<std::uint8_t>& bytes, int timeoutMs);

  // The address connected to, "192.0.2.7:4001" or "[2001:db8::7]:4001".
  const std::string& Address() const { return address_; }

 private:
  struct Socket;
  std::unique_ptr<Socket> socket_;
  std::string address_;
};

}  // namespace rfc2217
