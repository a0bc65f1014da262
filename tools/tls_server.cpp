#include "tls_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace {

// A client that hangs up mid-answer must show as a failed write, not end the process.
void IgnorePipeSignalsOnThisThread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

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
    // The 4 keeps the blank line: for a bare "GET / HTTP/1.1" the mark is found at 14 and 18 bytes
    // are returned. Bytes read past it are dropped.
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
    if (!m_ctx || SSL_CTX_use_certificate_chain_file(m_ctx.get(), certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_ctx.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("cannot load " + certFile + " and " + keyFile + ": " +
                                 TakeOpenSslError());
    }
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        throw SystemError("socket");
    }
    const int on = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listenFd, 64) != 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe(m_wakeFds) != 0) {
        const auto error = SystemError("listen on 127.0.0.1:" + std::to_string(port));
        close(m_listenFd);
        throw error;
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

TlsServer::~TlsServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (Session& session : m_sessions) {
            shutdown(session.fd, SHUT_RDWR);
        }
    }
    m_stopped.notify_all();
    const char wake = 0;
    (void)!write(m_wakeFds[1], &wake, 1);
    m_acceptor.join();
    for (Session& session : m_sessions) {
        session.thread.join();
    }
    close(m_listenFd);
    close(m_wakeFds[0]);
    close(m_wakeFds[1]);
}

bool TlsServer::Pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    // wait_for gives the predicate's value, so a full wait yields true; a stop set before the call
    // yields false without waiting.
    return !m_stopped.wait_for(lock, duration, [this] { return m_stopping; });
}

void TlsServer::AcceptLoop() {
    IgnorePipeSignalsOnThisThread();
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents) {
            return;
        }
        if (!(fds[0].revents & POLLIN)) {
            continue;
        }
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            close(fd);
            return;
        }
        // Reap finished sessions so a long run does not pile up threads.
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            if (it->done) {
                it->thread.join();
                it = m_sessions.erase(it);
            } else {
                ++it;
            }
        }
        Session& session = m_sessions.emplace_back();
        session.fd = fd;
        session.thread = std::thread([this, &session] { Serve(session); });
    }
}

void TlsServer::Serve(Session& session) {
    IgnorePipeSignalsOnThisThread();
    SslPtr ssl(SSL_new(m_ctx.get()));
    if (ssl && SSL_set_fd(ssl.get(), session.fd) == 1 && SSL_accept(ssl.get()) == 1) {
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
        close(session.fd);
        // Any later shutdown() in the destructor must not hit a reused descriptor.
        session.fd = -1;
    }
    session.done = true;
}
