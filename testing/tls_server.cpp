#include "tls_server.h"

#include <iostream>
#include <stdexcept>

#include "loopback_sessions.h"
#include "loopback_socket.h"

std::optional<std::string> TlsConnection::ReadHead(std::size_t limit) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > limit) {
            return std::nullopt;
        }
        const int got = SSL_read(m_ssl, buffer, sizeof buffer);
        if (got <= 0) {
            return std::nullopt;
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return head.substr(0, head.find("\r\n\r\n") + 4);
}

bool TlsConnection::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const int put = SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size()));
        if (put <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

TlsServer::TlsServer(const std::string& certFile, const std::string& keyFile, std::uint16_t port,
                     Handler handler)
    : m_handler(std::move(handler)), m_ctx(SSL_CTX_new(TLS_server_method())) {
    // The server presents whatever certificate a test gives it, weak ones included: judging
    // them is the client's work, and OpenSSL's default level would refuse to load them.
    if (m_ctx) {
        SSL_CTX_set_security_level(m_ctx.get(), 0);
    }
    if (!m_ctx || SSL_CTX_use_certificate_chain_file(m_ctx.get(), certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_ctx.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("cannot load " + certFile + " and " + keyFile + ": " +
                                 TakeOpenSslError());
    }
    m_listener = ListenOnLoopback(port, m_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

TlsServer::~TlsServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (Session& session : m_sessions) {
            if (session.socket != kNoSocket) {
                ShutdownSocket(session.socket);
            }
        }
    }
    m_stopped.notify_all();
    // The acceptor sees m_stopping once this connection reaches it.
    WakeAcceptor(m_port);
    m_acceptor.join();
    for (Session& session : m_sessions) {
        session.thread.join();
    }
    CloseSocket(m_listener);
}

bool TlsServer::Pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    return !m_stopped.wait_for(lock, duration, [this] { return m_stopping; });
}

void TlsServer::AcceptLoop() {
    AcceptSessions(m_listener, m_mutex, m_stopping, m_sessions,
                   [this](Session& session, SocketHandle socket) {
                       session.socket = socket;
                       session.thread = std::thread([this, &session] { Serve(session); });
                   });
}

void TlsServer::Serve(Session& session) {
    IgnoreBrokenPipesOnThisThread();
    SslPtr ssl(SSL_new(m_ctx.get()));
    // OpenSSL takes a Winsock SOCKET as an int too; its values stay small.
    if (ssl && SSL_set_fd(ssl.get(), static_cast<int>(session.socket)) == 1 &&
        SSL_accept(ssl.get()) == 1) {
        TlsConnection connection(ssl.get());
        try {
            m_handler(connection);
        } catch (const std::exception& e) {
            // One bad request must not take the whole service down with an escaping exception;
            // the client sees its connection close.
            std::cerr << "connection handler failed: " << e.what() << std::endl;
        }
        SSL_shutdown(ssl.get());
    }
    ERR_clear_error();
    ssl.reset();
    {
        std::lock_guard lock(m_mutex);
        CloseSocket(session.socket);
        // Any later shutdown in the destructor must not hit a reused descriptor.
        session.socket = kNoSocket;
    }
    session.done = true;
}
