// The accept loop the loopback test servers share: each connection gets a session of its own,
// served on a thread of its own, and sessions that have ended are reaped as new ones come, so a
// long run does not pile up threads.
#pragma once

#include <list>
#include <mutex>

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
