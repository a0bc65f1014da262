// The few socket calls the loopback TLS server makes, one source per system: BSD sockets or
// Winsock.
#pragma once

#include <cstddef>
#include <cstdint>

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// Listens on 127.0.0.1:`port` (0 picks a free port) and sets `boundPort`. Throws
// std::runtime_error when the port cannot be bound.
SocketHandle ListenOnLoopback(std::uint16_t port, std::uint16_t& boundPort);

// Waits for the next connection; kNoSocket when accepting failed.
SocketHandle AcceptConnection(SocketHandle listener);

// Makes a blocking AcceptConnection on 127.0.0.1:`port` return by connecting to it once.
void WakeAcceptor(std::uint16_t port);

// A connection to 127.0.0.1:`port`; kNoSocket when none can be made.
SocketHandle ConnectToLoopback(std::uint16_t port);

// Up to `size` bytes as they arrive; 0 once the peer has closed, negative on an error.
long ReceiveSome(SocketHandle socket, char* buffer, std::size_t size);

// False once the peer has gone.
bool SendAll(SocketHandle socket, const char* data, std::size_t size);

// Breaks both directions of a connection, so reads and writes blocked on it return.
void ShutdownSocket(SocketHandle socket);

void CloseSocket(SocketHandle socket);

// A client that hangs up mid-answer must show as a failed write, not end the process.
void IgnoreBrokenPipesOnThisThread();
