// A plain HTTP proxy on the IPv4 loopback address for the proxy tests. It tunnels CONNECT
// requests to ports of 127.0.0.1 and nowhere else, or refuses every CONNECT with 407 asking for
// Negotiate or NTLM; any other request gets the one file it serves (a proxy configuration
// script). Heads are bounded, every connection ends when the proxy stops, and every request head
// is recorded.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_sessions.h"

class LoopbackProxy {
  public:
    struct Config {
        std::string servedFile;          // the body of every answer to a request other than CONNECT
        bool demandCredentials = false;  // answer every CONNECT with 407
    };

    // Listens on a free port of 127.0.0.1. Throws std::runtime_error when it cannot.
    explicit LoopbackProxy(Config config);
    // Stops accepting, breaks every connection, tunnels included, and waits for them to end.
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string address() const;  // 127.0.0.1:PORT

    // Every request head received so far, in the order received.
    std::vector<std::string> Heads() const;

  private:
    using Session = RelaySession;

    void AcceptLoop();
    void Serve(Session& session);
    // Connects the client to `target`, sending on first what the client sent after its head.
    void Tunnel(Session& session, const std::string& target, const std::string& early);
    // False when the proxy is stopping, in which case `socket` is closed here.
    bool Attach(Session& session, SocketHandle socket);

    Config m_config;
    SocketHandle m_listener = kNoSocket;
    std::uint16_t m_port = 0;

    mutable std::mutex m_mutex;
    bool m_stopping = false;
    std::vector<std::string> m_heads;
    std::list<Session> m_sessions;
    std::thread m_acceptor;
};
