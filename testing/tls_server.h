// A TLS server on the IPv4 loopback address that hands each accepted connection, once its
// handshake is done, to a handler running on a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "loopback_socket.h"
#include "openssl.h"

class TlsConnection {
  public:
    explicit TlsConnection(SSL* ssl) : m_ssl(ssl) {}

    // Everything up to and including the blank line that ends a request head, or nothing when
    // the peer closes first or sends more than `limit` bytes.
    std::optional<std::string> ReadHead(std::size_t limit);

    // False once the peer has gone.
    bool Write(std::string_view bytes);

  private:
    SSL* m_ssl;
};

class TlsServer {
  public:
    using Handler = std::function<void(TlsConnection&)>;

    // Listens on 127.0.0.1:`port` (0 picks a free port). Throws std::runtime_error when the
    // certificate or key cannot be loaded or the port cannot be bound.
    TlsServer(const std::string& certFile, const std::string& keyFile, std::uint16_t port,
              Handler handler);
    // Stops accepting, breaks every open connection and waits for the handlers to return.
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::uint16_t port() const { return m_port; }

    // Waits `duration` like a sleep, but returns false at once when the server stops, so that
    // a stalling handler never holds up the destructor.
    bool Pause(std::chrono::milliseconds duration);

  private:
    struct Session {
        SocketHandle socket;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void AcceptLoop();
    void Serve(Session& session);

    Handler m_handler;
    SslCtxPtr m_ctx;
    SocketHandle m_listener = kNoSocket;
    std::uint16_t m_port = 0;

    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::list<Session> m_sessions;
    std::thread m_acceptor;
};
