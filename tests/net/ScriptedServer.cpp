/*
 * Plays the server's side of one TCP connection from a test's script. The constructor binds and
 * listens before it starts the thread, so Port() is set and a client can connect as soon as the
 * object exists. The thread accepts one client, lends its descriptor to the script through a
 * ScriptedPeer and closes it when the script returns. The destructor joins that thread before it
 * closes the listener, which the thread still uses.
 */
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "Deadline.h"
#include "TcpQueues.h"
#include "TelnetText.h"

const char kAgreeingOpening[] = "FF FD 00 FF FB 00 FF FD 2C";
const char kClientNegotiationEnd[] = "FF FB 2C";
const char kLineSetUpEnd[] = "FF FA 2C 02 00 FF F0";

// `baud` is hex text put in as it stands: 57600 is 0xE100, so "00 00 E1 00". The data size answer
// (66 08) comes a second time at the end, for the query in kLineSetUpEnd.
std::string LineAnswers(const std::string& baud) {
  return "FF FA 2C 65 " + baud + " FF F0 FF FA 2C 66 08 FF F0 FF FA 2C 67 01 FF F0 " +
         "FF FA 2C 68 01 FF F0 FF FA 2C 69 01 FF F0 FF FA 2C 69 09 FF F0 FF FA 2C 69 0C FF F0 " +
         "FF FA 2C 66 08 FF F0";
}

void ScriptedPeer::Send(const std::vector<std::uint8_t>& bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes, so the loop goes on from `done`. Without MSG_NOSIGNAL
    // a client that has gone would raise SIGPIPE and end the whole test program.
    const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;  // the client has gone; the test says what it saw
    done += static_cast<std::size_t>(n);
  }
}

void ScriptedPeer::Send(const std::string& hex) const { Send(Wire(hex)); }

std::vector<std::uint8_t> ScriptedPeer::Receive(std::chrono::milliseconds quiet) const {
  std::vector<std::uint8_t> got;
  pollfd p{fd_, POLLIN, 0};
  // The quiet time starts again after each chunk, so a steady sender can hold this call far longer
  // than `quiet`.
  while (poll(&p, 1, static_cast<int>(quiet.count())) > 0) {
    std::uint8_t chunk[4096];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    got.insert(got.end(), chunk, chunk + n);
  }
  return got;
}

std::vector<std::uint8_t> ScriptedPeer::ReceiveUntil(const std::string& hex) const {
  const std::vector<std::uint8_t> wanted = Wire(hex);
  std::vector<std::uint8_t> got;
  const Deadline deadline(std::chrono::seconds(5));
  pollfd p{fd_, POLLIN, 0};
  // All of `got` is searched each time, so a sequence cut between two reads is still found.
  while (std::search(got.begin(), got.end(), wanted.begin(), wanted.end()) == got.end() &&
         poll(&p, 1, deadline.LeftMs()) > 0) {
    std::uint8_t chunk[4096];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    got.insert(got.end(), chunk, chunk + n);
  }
  return got;
}

bool ScriptedPeer::Pending(std::chrono::milliseconds limit) const {
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, static_cast<int>(limit.count())) > 0 && (p.revents & POLLIN) != 0;
}

bool ScriptedPeer::WaitAllRead(std::chrono::milliseconds limit) const {
  const std::uint16_t ours = SocketLocalPort(fd_);
  const std::uint16_t theirs = SocketPeerPort(fd_);
  return WaitUntil(
      [&] {
        // Acknowledged: in the client's queue or read from it; then nothing left in that queue.
        const TcpQueues sent = QueuesOf(ours, theirs);
        // Looked up after `sent`: bytes already acknowledged are in the client's queue by now,
        // whereas the other order could miss bytes arriving between the two looks.
        const TcpQueues received = QueuesOf(theirs, ours);
        return sent.found && received.found && sent.unacknowledged == 0 && received.unread == 0;
      },
      limit, std::chrono::milliseconds(1));
}

ScriptedServer::ScriptedServer(Script script) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 1) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("a listening socket on 127.0.0.1");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this, script] {
    pollfd p{listener_, POLLIN, 0};
    // With no client in 10 s the script never runs, and the destructor's join still returns.
    if (poll(&p, 1, 10000) <= 0) return;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // each Send its own segment
    script(ScriptedPeer(fd));
    close(fd);
  });
}

ScriptedServer::~ScriptedServer() {
  thread_.join();
  close(listener_);
}
