// The operating system's trust store for a libcurl built with OpenSSL, which by itself trusts
// only the CA bundle it was built with. On Linux that bundle is the system's store; on Windows
// libcurl can consult the system store when asked; on macOS the keychain's anchors are added
// to OpenSSL's store by us.
#pragma once

#include <optional>
#include <string>

// True when libcurl should be told to use the operating system's native CA store.
bool SystemTrustUsesNativeStore();

// True when AddSystemTrustAnchors has work to do for each connection.
bool SystemTrustNeedsAnchors();

// Adds the system's trust anchors to `sslCtx` (an SSL_CTX*, as libcurl hands it over).
// Returns the reason when they cannot be read.
std::optional<std::string> AddSystemTrustAnchors(void* sslCtx);
