#include "proxy_settings.h"

// Other POSIX desktops keep their proxy in the environment, which libcurl reads itself.
std::optional<ProxySetting> SystemHttpsProxy(const std::string&, std::chrono::milliseconds) {
    return std::nullopt;
}

// The settings are read for each request, so there is nothing kept to forget.
void ForgetSystemProxyRoutes() {}
