// The operating system's trust for a libcurl built with OpenSSL, which by itself trusts only the
// CA bundle it was built with. On Linux that bundle is the system's store; on macOS the
// keychain's anchors are added to OpenSSL's store; on Windows the server's chain is handed to
// Windows, which judges it with its own stores and fetches roots and intermediates it lacks.
#pragma once

#include <chrono>
#include <optional>
#include <string>

// The connection a TLS context serves, as the system's judgement of the server needs it.
struct TrustedServer {
    std::string host;  // as the address names it, an IPv6 address without its brackets
    // Limits each fetch of a certificate the system does not hold yet.
    std::chrono::milliseconds timeout{30000};
};

// True when SetUpSystemTrust has work to do for each connection.
bool SystemTrustNeedsContext();

// Makes `sslCtx` (an SSL_CTX*, as libcurl hands it over) trust what the system trusts for
// `server`, besides the certificates its store already holds, which stay trusted as OpenSSL
// judges them. `server` must outlive every handshake made with the context. Returns the reason
// when the system's trust cannot be read.
std::optional<std::string> SetUpSystemTrust(void* sslCtx, const TrustedServer& server);
