// The operating system's own proxy settings, consulted when no proxy environment variable names
// one: WinHTTP's copy of the Internet Options on Windows, the network preferences on macOS.
#pragma once

#include <optional>
#include <string>

struct ProxySetting {
    std::string proxy;    // host:port, as libcurl takes it
    std::string noProxy;  // comma-separated hosts that bypass the proxy; may be empty
};

// The proxy the system sets for https addresses, or nothing when it sets none.
std::optional<ProxySetting> SystemHttpsProxy();
