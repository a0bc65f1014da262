// The operating system's own proxy settings, consulted when no proxy environment variable names
// one: on Windows the user's Internet Options (automatic detection, a configuration script, or a
// proxy with its bypass list), on macOS the network preferences.
#pragma once

#include <chrono>
#include <optional>
#include <string>

struct ProxySetting {
    std::string proxy;    // host:port, as libcurl takes it
    std::string noProxy;  // comma-separated hosts that bypass the proxy; may be empty
    // The proxy may ask who is asking, and the system answers for the signed-in user itself
    // (Negotiate or NTLM, without a password of ours).
    bool signedInUser = false;
};

// The proxy the system sets for `url`, an https address, or nothing when the connection goes
// direct. `timeout` limits each wait while a configuration script is found or fetched. On
// Windows a script's answer is kept until the network changes or a request fails.
std::optional<ProxySetting> SystemHttpsProxy(const std::string& url,
                                             std::chrono::milliseconds timeout);

// Forgets the routes found so far, after a request failed: the proxy it went through, or the
// direct way, may be what failed. Where the system's answer is not kept, this does nothing.
void ForgetSystemProxyRoutes();
