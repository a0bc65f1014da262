// A TCP relay on the IPv4 loopback address in front of a server on loopback, standing in for a
// link that breaks: what either side sends passes untouched (TLS included), a connection is
// ended once the server has sent a set number of bytes through it, as a mobile link or a proxy
// with a per-connection cap ends it, and everything carried is counted.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "loopback_sessions.h"

class CuttingRelay {
  public:
    struct Config {
        std::uint16_t serverPort = 0;  // the server's port on 127.0.0.1
        std::uint16_t port = 0;        // the relay's own; 0 picks a free one
        // A connection ends once the server has sent this many bytes through it; 0 never.
        std::uint64_t cutAfter = 0;
        bool cutOnce = false;  // only the first connection that gets that far is ended
        // Runs on the relay's thread when it ends a connection, with the cut's number from 1,
        // before either side can see the end: what the hook changes is in place when the
        // client tries again.
        std::function<void(int cut)> onCut;
    };

    // What one connection carried, once it has ended.
    struct Connection {
        std::chrono::steady_clock::time_point opened;
        std::chrono::steady_clock::time_point closed;
        std::uint64_t fromServer = 0;
        std::uint64_t fromClient = 0;
        bool cut = false;
    };

    // Listens at once. Throws std::runtime_error when the port cannot be bound.
    explicit CuttingRelay(Config config);
    // Stops accepting, breaks every connection and waits for them to end.
    ~CuttingRelay();
    CuttingRelay(const CuttingRelay&) = delete;
    CuttingRelay& operator=(const CuttingRelay&) = delete;

    std::uint16_t port() const { return m_port; }

    // Bytes carried so far, over every connection, ended or open.
    std::uint64_t fromServer() const { return m_fromServer; }
    std::uint64_t fromClient() const { return m_fromClient; }
    int cuts() const;

    // Waits until `count` connections have been ended by the relay, each with its hook run and
    // both sides closed; false when `timeout` passed first.
    bool WaitForCuts(int count, std::chrono::milliseconds timeout) const;

    // Waits until `count` connections have ended, cut or not; false when `timeout` passed
    // first.
    bool WaitForEnded(std::size_t count, std::chrono::milliseconds timeout) const;

    // The connections that have ended, in the order they ended.
    std::vector<Connection> Ended() const;

  private:
    using Session = RelaySession;

    void AcceptLoop();
    void Serve(Session& session);
    // Copies the server's bytes to the client until either side ends or the cap is reached;
    // the cut's number when the relay ends the connection, else 0.
    int CarryFromServer(Session& session, Connection& record);
    void CarryFromClient(Session& session, Connection& record);
    // How many of `wanted` more bytes a connection that has carried `carried` from the server
    // may pass: all of them, or what is left below the cap, and then `cut` is the cut's number.
    std::uint64_t Allowed(std::uint64_t carried, std::uint64_t wanted, int& cut);

    Config m_config;
    SocketHandle m_listener = kNoSocket;
    std::uint16_t m_port = 0;
    std::atomic<std::uint64_t> m_fromServer{0};
    std::atomic<std::uint64_t> m_fromClient{0};

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stopping = false;
    int m_claimed = 0;  // cuts decided
    int m_cuts = 0;     // connections ended by a cut, hook run and both sides closed
    std::vector<Connection> m_ended;
    std::list<Session> m_sessions;
    std::thread m_acceptor;
};
