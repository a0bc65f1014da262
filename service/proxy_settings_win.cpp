#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <type_traits>

#include "proxy_list_win.h"
#include "proxy_settings.h"
#include "utf16_win.h"

namespace {

struct GlobalFreeDeleter {
    void operator()(wchar_t* p) const { GlobalFree(p); }
};
using GlobalString = std::unique_ptr<wchar_t, GlobalFreeDeleter>;

struct WinHttpCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using WinHttpHandle = std::unique_ptr<std::remove_pointer_t<HINTERNET>, WinHttpCloser>;

// A proxy list and its bypass list, as the Internet Options or a script give them; an empty
// proxy list means a direct connection.
struct Route {
    std::string proxies;
    std::string bypass;
};

// What a configuration script answers for `url`: the one that automatic detection finds, or the
// one at `scriptUrl`. Nothing when no script could be found, fetched or run.
std::optional<Route> AskScript(HINTERNET session, const std::wstring& url, bool detect,
                               const wchar_t* scriptUrl) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (detect) {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = scriptUrl;
    }
    // The user's credentials go to a proxy alone, never to the server of a script.
    options.fAutoLogonIfChallenged = FALSE;
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
        return std::nullopt;
    }
    const GlobalString proxies(info.lpszProxy);
    const GlobalString bypass(info.lpszProxyBypass);
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !proxies) {
        return Route{};
    }
    return Route{Utf8FromWide(proxies.get()), bypass ? Utf8FromWide(bypass.get()) : std::string()};
}

// The Internet Options try their three ways in this order, each only when the one before found
// nothing: automatic detection (WPAD), the configuration script, the proxy set by hand.
Route RouteFor(const std::wstring& url, std::chrono::milliseconds timeout) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        return {};
    }
    const GlobalString scriptUrl(config.lpszAutoConfigUrl);
    const GlobalString proxies(config.lpszProxy);
    const GlobalString bypass(config.lpszProxyBypass);
    if (config.fAutoDetect || scriptUrl) {
        // The script's own fetch goes direct, as WinHTTP fetches it, under our time-out.
        const WinHttpHandle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (session) {
            const int wait = static_cast<int>(std::min<long long>(timeout.count(), INT_MAX));
            WinHttpSetTimeouts(session.get(), wait, wait, wait, wait);
            if (config.fAutoDetect) {
                if (auto route = AskScript(session.get(), url, true, nullptr)) {
                    return *route;
                }
            }
            if (scriptUrl) {
                if (auto route = AskScript(session.get(), url, false, scriptUrl.get())) {
                    return *route;
                }
            }
        }
    }
    if (!proxies) {
        return {};
    }
    return Route{Utf8FromWide(proxies.get()), bypass ? Utf8FromWide(bypass.get()) : std::string()};
}

}  // namespace

std::optional<ProxySetting> SystemHttpsProxy(const std::string& url,
                                             std::chrono::milliseconds timeout) {
    const std::wstring wideUrl = WideFromUtf8(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts) || !parts.lpszHostName) {
        return std::nullopt;
    }
    const std::string host = Utf8FromWide({parts.lpszHostName, parts.dwHostNameLength});
    const Route route = RouteFor(wideUrl, timeout);
    const std::string proxy = HttpsProxyEntry(route.proxies);
    if (proxy.empty() || BypassesProxy(route.bypass, host, parts.nPort)) {
        return std::nullopt;
    }
    // Windows answers a proxy's Negotiate or NTLM challenge for the signed-in user; the bypass
    // decided above, libcurl needs no list of its own.
    return ProxySetting{proxy, {}, true};
}
