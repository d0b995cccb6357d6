// TCP ports on 127.0.0.1 for the tests' servers: a free one found by binding to port 0 (then
// closed for the server to take), and whether a port is listening, read from /proc/net/tcp
// without connecting (a probe connection would take a one-client server's only place).
#pragma once

#include <chrono>
#include <cstdint>

std::uint16_t FreeLoopbackPort();
bool WaitListening(std::uint16_t port, std::chrono::milliseconds limit);
