// A device server played by the test, for what ser2net does not do (another speed confirmed, no
// answer, a refused option, an overlong suboption, bytes cut anywhere): it listens on 127.0.0.1,
// takes one client and runs the script on that connection in a thread of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// One accepted connection, as the script sees it.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(int fd) : fd_(fd) {}
  void Send(const std::vector<std::uint8_t>& bytes) const;
  void Send(const std::string& hex) const;
  // Everything that arrives until `quiet` passes without a byte, or the client closes.
  std::vector<std::uint8_t> Receive(std::chrono::milliseconds quiet) const;
  // What arrives until it holds the bytes `hex` (or 5 s pass, or the client closes): a script
  // answers what the client has sent, however slowly a loaded machine lets it come.
  std::vector<std::uint8_t> ReceiveUntil(const std::string& hex) const;
  // Whether bytes of the client's are there to read within `limit`, left unread: the server's
  // system resets the connection when it closes with them unread.
  bool Pending(std::chrono::milliseconds limit) const;
  // Waits until the client has read from its socket all that was sent to it (the kernel's own
  // queues, as /proc/net/tcp shows them): what is sent next comes in a read of its own. False
  // when bytes are still on their way or unread at `limit`.
  bool WaitAllRead(std::chrono::milliseconds limit) const;

 private:
  int fd_;
};

class ScriptedServer {
 public:
  using Script = std::function<void(const ScriptedPeer& peer)>;
  explicit ScriptedServer(Script script);
  ~ScriptedServer();  // waits for the script's end
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// The opening of a server that agrees to all the client asks: DO BINARY, WILL BINARY, DO
// COM-PORT-OPTION.
extern const char kAgreeingOpening[];
// The end of the client's own negotiation (WILL COM-PORT-OPTION), and of its line set-up (the
// data size asked last).
extern const char kClientNegotiationEnd[];
extern const char kLineSetUpEnd[];
// The answers a willing server gives to the set-up at `baud` (the speed as four hex bytes).
std::string LineAnswers(const std::string& baud);
