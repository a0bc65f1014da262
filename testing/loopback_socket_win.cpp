/*
 * Implements the loopback socket calls on Winsock, for IPv4 only. Listening and connecting start
 * Winsock first, and the other calls rely on that having happened. SOCKET values are cast to and
 * from SocketHandle, with INVALID_SOCKET reported as kNoSocket. Failures come back as return
 * values, except that listening throws, as does a failed start of Winsock.
 */
#include "loopback_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

// Winsock is started once for the process and left running to its end.
void StartWinsock() {
    // The initialiser of a local static runs once even when several threads arrive together. A
    // failure is remembered as well, so later calls throw without trying again.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) {
        throw std::runtime_error("WSAStartup failed");
    }
}

sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

SocketHandle ListenOnLoopback(std::uint16_t port, std::uint16_t& boundPort) {
    StartWinsock();
    // Not inherited: a child program the tests start must not keep the port open.
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        throw std::runtime_error("socket: error " + std::to_string(WSAGetLastError()));
    }
    // Windows lets a second listener share a port with SO_REUSEADDR; exclusive use instead.
    const BOOL on = TRUE;
    // Must be set before bind to have effect on it.
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address = LoopbackAddress(port);
    int length = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, 64) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Read before closesocket, which can replace the thread's last error.
        const int error = WSAGetLastError();
        closesocket(s);
        throw std::runtime_error("listen on 127.0.0.1:" + std::to_string(port) + ": error " +
                                 std::to_string(error));
    }
    // With port 0 this is the port the system chose, which getsockname has written into `address`;
    // ntohs brings it back to host byte order.
    boundPort = ntohs(address.sin_port);
    return static_cast<SocketHandle>(s);
}

SocketHandle AcceptConnection(SocketHandle listener) {
    const SOCKET s = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) {
        return kNoSocket;
    }
    // accept takes no flag against inheritance, so the handle is marked right after it is made.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<SocketHandle>(s);
}

// Does not start Winsock itself: the listener it wakes was made by ListenOnLoopback, which did.
// The connection carries no data, as its arrival alone makes accept return.
void WakeAcceptor(std::uint16_t port) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        return;
    }
    const sockaddr_in address = LoopbackAddress(port);
    (void)connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    closesocket(s);
}

SocketHandle ConnectToLoopback(std::uint16_t port) {
    // A process may connect without ever having listened, so Winsock is started here too.
    StartWinsock();
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        return kNoSocket;
    }
    const sockaddr_in address = LoopbackAddress(port);
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return kNoSocket;
    }
    return static_cast<SocketHandle>(s);
}

long ReceiveSome(SocketHandle socket, char* buffer, std::size_t size) {
    // recv takes an int length, so a larger size_t is cut to 1 MiB; callers must accept short
    // reads in any case.
    const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 20));
    return recv(static_cast<SOCKET>(socket), buffer, chunk, 0);
}

bool SendAll(SocketHandle socket, const char* data, std::size_t size) {
    while (size > 0) {
        // The cap keeps the length within an int: a 3 MiB buffer needs at least three rounds.
        const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 20));
        const int sent = send(static_cast<SOCKET>(socket), data, chunk, 0);
        // SOCKET_ERROR is -1, so this covers errors as well as a send that made no progress.
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void ShutdownSocket(SocketHandle socket) {
    // Leaves the handle open, so threads blocked on it return while its owner still has to close
    // it.
    shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}

void CloseSocket(SocketHandle socket) {
    closesocket(static_cast<SOCKET>(socket));
}

// Windows has no SIGPIPE: a write to a closed connection fails with an error.
void IgnoreBrokenPipesOnThisThread() {}
