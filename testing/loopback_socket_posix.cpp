/*
 * Implements the loopback socket calls on BSD sockets, for IPv4 only. Handles are plain file
 * descriptors, made close-on-exec whether they come from listening, accepting or connecting.
 * Accepting, receiving and sending start again when a signal interrupts them, so callers see only
 * real failures, as kNoSocket, a negative count or false. Listening alone reports failure by
 * throwing.
 */
#include "loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Sockets that the programs the tests start do not inherit: made so at once where the system
// has SOCK_CLOEXEC and accept4 (Linux, the BSDs), else marked right after (macOS).
#ifdef SOCK_CLOEXEC
int NewSocket() {
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

int AcceptOne(int listener) {
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
#else
// Takes the result of socket or accept directly: a negative value passes through, and a descriptor
// that cannot be marked is closed and reported as -1 too.
int CloseOnExec(int fd) {
    if (fd >= 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int NewSocket() {
    return CloseOnExec(socket(AF_INET, SOCK_STREAM, 0));
}

int AcceptOne(int listener) {
    return CloseOnExec(accept(listener, nullptr, nullptr));
}
#endif

}  // namespace

SocketHandle ListenOnLoopback(std::uint16_t port, std::uint16_t& boundPort) {
    const int fd = NewSocket();
    if (fd < 0) {
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    }
    const int on = 1;
    // Lets a fixed port be bound again while connections of an earlier run are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = LoopbackAddress(port);
    socklen_t length = sizeof address;
    // With port 0 the kernel chooses at bind, and getsockname writes its choice back into
    // `address`.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Taken before close, which may change errno.
        const std::string reason = std::strerror(errno);
        close(fd);
        throw std::runtime_error("listen on 127.0.0.1:" + std::to_string(port) + ": " + reason);
    }
    boundPort = ntohs(address.sin_port);
    return fd;
}

SocketHandle AcceptConnection(SocketHandle listener) {
    for (;;) {
        const int fd = AcceptOne(static_cast<int>(listener));
        if (fd >= 0 || errno != EINTR) {
            return fd < 0 ? kNoSocket : fd;
        }
    }
}

// The connection itself is the signal: once it is in the listen queue accept returns, so it can be
// closed at once with nothing sent.
void WakeAcceptor(std::uint16_t port) {
    const int fd = NewSocket();
    if (fd < 0) {
        return;
    }
    const sockaddr_in address = LoopbackAddress(port);
    (void)connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
}

SocketHandle ConnectToLoopback(std::uint16_t port) {
    const int fd = NewSocket();
    if (fd < 0) {
        return kNoSocket;
    }
    const sockaddr_in address = LoopbackAddress(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return kNoSocket;
    }
    return fd;
}

long ReceiveSome(SocketHandle socket, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = recv(static_cast<int>(socket), buffer, size, 0);
        if (got >= 0 || errno != EINTR) {
            return static_cast<long>(got);
        }
    }
}

bool SendAll(SocketHandle socket, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of SIGPIPE. The
        // kernel may take only part: if 4000 of 10000 bytes go, the loop comes round with 6000.
        const ssize_t sent = send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void ShutdownSocket(SocketHandle socket) {
    // The descriptor stays open, so its number cannot be reused while another thread is still
    // blocked on it; closing is left to the owner.
    shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void CloseSocket(SocketHandle socket) {
    close(static_cast<int>(socket));
}

void IgnoreBrokenPipesOnThisThread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    // The mask belongs to the calling thread and is inherited by threads it creates later, so
    // calling this in an accept loop covers the session threads too.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}
