// The accept loop the loopback test servers share: each connection gets a session of its own,
// served on a thread of its own, and sessions that have ended are reaped as new ones come, so a
// long run does not pile up threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <mutex>
#include <thread>

#include "loopback_socket.h"

// Accepts on `listener` until `stopping` is seen under `mutex` (the owner sets it and then
// wakes the acceptor with WakeAcceptor). `Session` has a `thread` and an atomic `done` that
// its serving sets last; `start(session, socket)` records the socket in the session and
// starts its thread, under `mutex`.
template <typename Session, typename Start>
void AcceptSessions(SocketHandle listener, std::mutex& mutex, const bool& stopping,
                    std::list<Session>& sessions, Start start) {
    IgnoreBrokenPipesOnThisThread();
    for (;;) {
        const SocketHandle socket = AcceptConnection(listener);
        std::lock_guard lock(mutex);
        if (stopping) {
            if (socket != kNoSocket) {
                CloseSocket(socket);
            }
            return;
        }
        if (socket == kNoSocket) {
            continue;
        }
        for (auto it = sessions.begin(); it != sessions.end();) {
            if (it->done) {
                it->thread.join();
                it = sessions.erase(it);
            } else {
                ++it;
            }
        }
        start(sessions.emplace_back(), socket);
    }
}

// A session that carries one client's connection on to a server of the relay's choosing; the
// server end stays kNoSocket until it is open.
struct RelaySession {
    SocketHandle client = kNoSocket;
    SocketHandle server = kNoSocket;
    std::thread thread;
    std::atomic<bool> done{false};
};

// AcceptSessions for relays: each accepted client is handed to `serve(session)` on the
// session's own thread.
template <typename Serve>
void AcceptRelaySessions(SocketHandle listener, std::mutex& mutex, const bool& stopping,
                         std::list<RelaySession>& sessions, Serve serve) {
    AcceptSessions(listener, mutex, stopping, sessions,
                   [&serve](RelaySession& session, SocketHandle socket) {
                       session.client = socket;
                       session.thread = std::thread([serve, &session] { serve(session); });
                   });
}

// Sets `stopping`, breaks both ends of every session so that its serving returns, wakes the
// acceptor listening on `port` and waits for it and for every session to end.
inline void StopRelaySessions(std::mutex& mutex, bool& stopping, std::list<RelaySession>& sessions,
                              std::uint16_t port, std::thread& acceptor) {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        for (RelaySession& session : sessions) {
            for (const SocketHandle socket : {session.client, session.server}) {
                if (socket != kNoSocket) {
                    ShutdownSocket(socket);
                }
            }
        }
    }
    WakeAcceptor(port);
    acceptor.join();
    for (RelaySession& session : sessions) {
        session.thread.join();
    }
}

// Closes whichever ends are open. Called under the mutex StopRelaySessions takes, so that a
// stop never shuts down a descriptor the system has since given to someone else.
inline void CloseRelaySockets(RelaySession& session) {
    for (SocketHandle* socket : {&session.client, &session.server}) {
        if (*socket != kNoSocket) {
            CloseSocket(*socket);
            *socket = kNoSocket;
        }
    }
}
