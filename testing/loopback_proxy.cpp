/*
 * Answers HTTP clients on loopback, each on its own session thread, after an acceptor thread has
 * queued them into the session list. A session collects request heads, records them, and then
 * either serves the fixed file, asks for credentials or opens a tunnel, which adds a second thread
 * for the way back. The recorded heads, the stopping flag and the socket handles kept in sessions
 * are shared between threads and change under m_mutex. Construction must bind the port before the
 * acceptor starts, and destruction must end all threads before the listener is closed.
 */
#include "loopback_proxy.h"

#include <cstdlib>
#include <string_view>

namespace {

// A head longer than this is no request of any client we test.
constexpr std::size_t kHeadLimit = 16384;
// Requests on one connection: enough for a client that tries several answers to a 407.
constexpr int kRequestsPerConnection = 8;

// Gives a view into `head`, so the caller's string must outlive it; without a line break the view
// covers the whole head.
std::string_view RequestLine(std::string_view head) {
    return head.substr(0, head.find("\r\n"));
}

// The port of a CONNECT target on this machine ("localhost:N" or "127.0.0.1:N"), or 0.
std::uint16_t LoopbackPort(std::string_view target) {
    const std::size_t colon = target.rfind(':');
    if (colon == std::string_view::npos) {
        return 0;
    }
    const std::string_view host = target.substr(0, colon);
    if (host != "localhost" && host != "127.0.0.1") {
        return 0;
    }
    const std::string digits(target.substr(colon + 1));
    // Digits alone are let through because strtol would also take signs and leading spaces. Five
    // digits always fit a long: "99999" passes here and is turned into 0 by the range check below.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const long port = std::strtol(digits.c_str(), nullptr, 10);
    return port > 0 && port < 65536 ? static_cast<std::uint16_t>(port) : 0;
}

bool Send(SocketHandle socket, std::string_view text) {
    return SendAll(socket, text.data(), text.size());
}

// Copies what arrives on `from` to `to` until either side ends.
void Relay(SocketHandle from, SocketHandle to) {
    char buffer[16384];
    for (;;) {
        const long got = ReceiveSome(from, buffer, sizeof buffer);
        if (got <= 0 || !SendAll(to, buffer, static_cast<std::size_t>(got))) {
            return;
        }
    }
}

}  // namespace

LoopbackProxy::LoopbackProxy(Config config) : m_config(std::move(config)) {
    // The listener and port are set before the thread that reads them exists; if listening throws,
    // there is no thread to join.
    m_listener = ListenOnLoopback(0, m_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

LoopbackProxy::~LoopbackProxy() {
    StopRelaySessions(m_mutex, m_stopping, m_sessions, m_port, m_acceptor);
    // Closed only once the acceptor has been joined, since it blocks on this handle until then.
    CloseSocket(m_listener);
}

std::string LoopbackProxy::address() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

std::vector<std::string> LoopbackProxy::Heads() const {
    std::lock_guard lock(m_mutex);
    return m_heads;
}

void LoopbackProxy::AcceptLoop() {
    AcceptRelaySessions(m_listener, m_mutex, m_stopping, m_sessions,
                        [this](Session& session) { Serve(session); });
}

bool LoopbackProxy::Attach(Session& session, SocketHandle socket) {
    // The flag is tested and the socket stored under one lock, so a stop either finds the socket
    // in the session and breaks it, or is noticed here.
    std::lock_guard lock(m_mutex);
    if (m_stopping) {
        CloseSocket(socket);
        return false;
    }
    session.server = socket;
    return true;
}

void LoopbackProxy::Serve(Session& session) {
    IgnoreBrokenPipesOnThisThread();
    std::string received;
    for (int request = 0; request < kRequestsPerConnection; ++request) {
        std::size_t end;
        // The search covers everything received so far, so a blank line split across two reads is
        // still found.
        while ((end = received.find("\r\n\r\n")) == std::string::npos) {
            char buffer[4096];
            const long got = ReceiveSome(session.client, buffer, sizeof buffer);
            // The size is tested before the append, so `received` can grow to 16384 + 4096 = 20480
            // bytes at most.
            if (got <= 0 || received.size() > kHeadLimit) {
                end = std::string::npos;
                break;
            }
            received.append(buffer, static_cast<std::size_t>(got));
        }
        if (end == std::string::npos) {
            break;
        }
        const std::string head = received.substr(0, end + 4);
        // Whatever follows the head stays for the next round, or becomes the first bytes sent
        // through a tunnel.
        received.erase(0, end + 4);
        {
            std::lock_guard lock(m_mutex);
            m_heads.push_back(head);
        }
        const std::string_view line = RequestLine(head);
        if (line.substr(0, 8) != "CONNECT ") {
            Send(session.client,
                 "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
                 "Content-Length: " +
                     std::to_string(m_config.servedFile.size()) + "\r\nConnection: close\r\n\r\n" +
                     m_config.servedFile);
            break;
        }
        if (m_config.demandCredentials) {
            // Kept open, as a proxy does between the legs of a Negotiate or NTLM exchange.
            if (!Send(session.client,
                      "HTTP/1.1 407 Proxy Authentication Required\r\n"
                      "Proxy-Authenticate: Negotiate\r\nProxy-Authenticate: NTLM\r\n"
                      "Content-Length: 0\r\n\r\n")) {
                break;
            }
            continue;
        }
        const std::string_view rest = line.substr(8);
        // "CONNECT localhost:8443 HTTP/1.1" gives the target "localhost:8443".
        Tunnel(session, std::string(rest.substr(0, rest.find(' '))), received);
        break;
    }
    // Once `done` is set the acceptor may join this thread and erase the session, so nothing may
    // touch the session after it.
    std::lock_guard lock(m_mutex);
    CloseRelaySockets(session);
    session.done = true;
}

void LoopbackProxy::Tunnel(Session& session, const std::string& target, const std::string& early) {
    const std::uint16_t port = LoopbackPort(target);
    const SocketHandle server = port ? ConnectToLoopback(port) : kNoSocket;
    if (server == kNoSocket) {
        Send(session.client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    // The order matters: the server socket is attached first so that a stop can break it, the
    // client hears 200 before any server bytes, and the early bytes go ahead of those relayed
    // later.
    if (!Attach(session, server) ||
        !Send(session.client, "HTTP/1.1 200 Connection established\r\n\r\n") ||
        !Send(server, early)) {
        return;
    }
    // Each direction ends the other: a side that closes breaks the whole tunnel.
    std::thread back([&] {
        Relay(server, session.client);
        // Wakes the other direction if it is blocked reading from the client; the shutdown of
        // `server` below does the same for this thread.
        ShutdownSocket(session.client);
    });
    Relay(session.client, server);
    ShutdownSocket(server);
    // The thread uses this call's locals by reference, and Serve closes both sockets after the
    // return, so it must have ended by then.
    back.join();
}
