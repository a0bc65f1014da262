#include "cutting_relay.h"

#include <algorithm>

namespace {

constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

CuttingRelay::CuttingRelay(Config config) : m_config(std::move(config)) {
    m_listener = ListenOnLoopback(m_config.port, m_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

CuttingRelay::~CuttingRelay() {
    StopRelaySessions(m_mutex, m_stopping, m_sessions, m_port, m_acceptor);
    CloseSocket(m_listener);
}

int CuttingRelay::cuts() const {
    std::lock_guard lock(m_mutex);
    return m_cuts;
}

bool CuttingRelay::WaitForCuts(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_cuts >= count; });
}

bool CuttingRelay::WaitForEnded(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_ended.size() >= count; });
}

std::vector<CuttingRelay::Connection> CuttingRelay::Ended() const {
    std::lock_guard lock(m_mutex);
    return m_ended;
}

void CuttingRelay::AcceptLoop() {
    AcceptRelaySessions(m_listener, m_mutex, m_stopping, m_sessions,
                        [this](Session& session) { Serve(session); });
}

std::uint64_t CuttingRelay::Allowed(std::uint64_t carried, std::uint64_t wanted, int& cut) {
    cut = 0;
    if (m_config.cutAfter == 0) {
        return wanted;
    }
    std::lock_guard lock(m_mutex);
    if (m_config.cutOnce && m_claimed > 0) {
        return wanted;
    }
    const std::uint64_t left = m_config.cutAfter - carried;
    if (wanted < left) {
        return wanted;
    }
    // Counted here, under the lock, so that of two connections reaching the cap at once only
    // one is ended when only one may be.
    cut = ++m_claimed;
    return left;
}

void CuttingRelay::Serve(Session& session) {
    IgnoreBrokenPipesOnThisThread();
    Connection record;
    record.opened = std::chrono::steady_clock::now();
    const SocketHandle server = ConnectToLoopback(m_config.serverPort);
    bool attached = false;
    if (server != kNoSocket) {
        std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            session.server = server;
            attached = true;
        }
    }
    if (!attached && server != kNoSocket) {
        CloseSocket(server);
    }
    if (attached) {
        // Each direction ends the other: a side that closes breaks the whole connection.
        std::thread back([&] {
            CarryFromClient(session, record);
            ShutdownSocket(session.server);
        });
        const int cut = CarryFromServer(session, record);
        ShutdownSocket(session.client);
        ShutdownSocket(session.server);
        back.join();
        record.cut = cut != 0;
    }
    record.closed = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    CloseRelaySockets(session);
    if (attached) {
        m_ended.push_back(record);
    }
    if (record.cut) {
        ++m_cuts;
    }
    session.done = true;
    m_changed.notify_all();
}

int CuttingRelay::CarryFromServer(Session& session, Connection& record) {
    std::vector<char> buffer(kBlock);
    for (;;) {
        const long got = ReceiveSome(session.server, buffer.data(), buffer.size());
        if (got <= 0) {
            return 0;
        }
        int cut = 0;
        const std::uint64_t allowed =
            Allowed(record.fromServer, static_cast<std::uint64_t>(got), cut);
        const bool sent = SendAll(session.client, buffer.data(), static_cast<std::size_t>(allowed));
        record.fromServer += allowed;
        m_fromServer += allowed;
        if (cut != 0) {
            if (m_config.onCut) {
                m_config.onCut(cut);
            }
            return cut;
        }
        if (!sent) {
            return 0;
        }
    }
}

void CuttingRelay::CarryFromClient(Session& session, Connection& record) {
    std::vector<char> buffer(kBlock);
    for (;;) {
        const long got = ReceiveSome(session.client, buffer.data(), buffer.size());
        if (got <= 0 || !SendAll(session.server, buffer.data(), static_cast<std::size_t>(got))) {
            return;
        }
        record.fromClient += static_cast<std::uint64_t>(got);
        m_fromClient += static_cast<std::uint64_t>(got);
    }
}
