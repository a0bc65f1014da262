#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <vector>

#include "proxy_settings.h"

namespace {

struct GlobalFreeDeleter {
    void operator()(wchar_t* p) const { GlobalFree(p); }
};
using GlobalString = std::unique_ptr<wchar_t, GlobalFreeDeleter>;

std::string Narrow(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back();
    return out;
}

// The Internet Options separate entries by semicolons or spaces.
std::vector<std::string> Entries(const std::string& list) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find_first_of("; ", start);
        if (end == std::string::npos) {
            end = list.size();
        }
        if (end > start) {
            entries.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return entries;
}

// Either one proxy for every scheme ("host:port") or one per scheme ("https=host:port").
std::string HttpsEntry(const std::string& list) {
    std::string fallback;
    for (const std::string& entry : Entries(list)) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            if (fallback.empty()) {
                fallback = entry;
            }
        } else if (entry.compare(0, equals, "https") == 0) {
            return entry.substr(equals + 1);
        }
    }
    return fallback;
}

// "<local>" stands for plain host names; libcurl has no such entry and the rest carries over.
std::string BypassList(const std::string& list) {
    std::string out;
    for (const std::string& entry : Entries(list)) {
        if (entry != "<local>") {
            out += (out.empty() ? "" : ",") + entry;
        }
    }
    return out;
}

}  // namespace

std::optional<ProxySetting> SystemHttpsProxy() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        return std::nullopt;
    }
    const GlobalString autoConfigUrl(config.lpszAutoConfigUrl);
    const GlobalString proxy(config.lpszProxy);
    const GlobalString bypass(config.lpszProxyBypass);
    if (!proxy) {
        return std::nullopt;
    }
    ProxySetting setting{HttpsEntry(Narrow(proxy.get())), {}};
    if (setting.proxy.empty()) {
        return std::nullopt;
    }
    if (bypass) {
        setting.noProxy = BypassList(Narrow(bypass.get()));
    }
    return setting;
}
