#include <iphlpapi.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <type_traits>

#include "proxy_list_win.h"
#include "proxy_route_cache.h"
#include "proxy_settings.h"
#include "proxy_settings_win.h"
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

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// One session for the program's life, so that WinHTTP keeps what it found (the script, its
// address) between requests. It is never closed: a worker may still use it while the program
// ends. Asynchronous, so that a lookup can be waited for within a limit and cancelled. The
// script's own fetch goes direct, as WinHTTP fetches it.
HINTERNET ProgramSession() {
    static const HINTERNET session =
        WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                    WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    return session;
}

// Says whether an address of this machine changed since it was last asked: a new network may
// have another script or none. Where Windows cannot tell, only a failed request makes the route
// be found again.
class NetworkWatch {
  public:
    NetworkWatch() : m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) { arm(); }

    bool changed() {
        if (!m_armed || WaitForSingleObject(m_event.get(), 0) != WAIT_OBJECT_0) {
            return false;
        }
        ResetEvent(m_event.get());
        arm();
        return true;
    }

  private:
    void arm() {
        m_overlapped = {};
        m_overlapped.hEvent = m_event.get();
        HANDLE unused = nullptr;
        m_armed = m_event && NotifyAddrChange(&unused, &m_overlapped) == ERROR_IO_PENDING;
    }

    Handle m_event;
    OVERLAPPED m_overlapped{};
    bool m_armed = false;
};

ProxyRouteCache& Routes() {
    // Never destroyed, like the session: a worker may ask while the program ends.
    static ProxyRouteCache* const routes = new ProxyRouteCache([] {
        static NetworkWatch watch;
        return watch.changed();
    });
    return *routes;
}

// One lookup on the resolver, shared with WinHTTP's callbacks, which may come until the
// resolver's handle has closed, after the wait for them has ended.
struct Lookup {
    Handle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    DWORD error = ERROR_SUCCESS;
};

void CALLBACK OnResolverStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
    auto* lookup = reinterpret_cast<std::shared_ptr<Lookup>*>(context);
    if (!lookup) {
        return;
    }
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        delete lookup;
        return;
    }
    if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
        (*lookup)->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
    }
    if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR ||
        status == WINHTTP_CALLBACK_STATUS_GETPROXYFORURL_COMPLETE) {
        SetEvent((*lookup)->done.get());
    }
}

// The script's answer as WinHTTP's proxy lists read: "host:port" entries, "DIRECT" for a direct
// connection, in the script's order.
ScriptAnswer AnswerOf(const WINHTTP_PROXY_RESULT& result) {
    ScriptAnswer answer;
    for (DWORD i = 0; i < result.cEntries; ++i) {
        const WINHTTP_PROXY_RESULT_ENTRY& entry = result.pEntries[i];
        if (!answer.proxies.empty()) {
            answer.proxies += ';';
        }
        answer.proxies += entry.fProxy && entry.pwszProxy ? Utf8FromWide(entry.pwszProxy) + ":" +
                                                                std::to_string(entry.ProxyPort)
                                                          : std::string("DIRECT");
    }
    return answer;
}

// Asks through a resolver, waiting at most `timeout`, since automatic detection through DHCP and
// DNS heeds no time-out of the session; a lookup that takes longer is cancelled by closing the
// resolver, which this closes. Nothing when it fails or takes too long.
std::optional<ScriptAnswer> AskResolver(HINTERNET resolver, const std::wstring& url,
                                        WINHTTP_AUTOPROXY_OPTIONS& options,
                                        std::chrono::milliseconds timeout) {
    const WinHttpHandle owned(resolver);
    auto lookup = std::make_shared<Lookup>();
    if (!lookup->done) {
        return std::nullopt;
    }
    auto* context = new std::shared_ptr<Lookup>(lookup);
    DWORD_PTR contextValue = reinterpret_cast<DWORD_PTR>(context);
    if (WinHttpSetStatusCallback(resolver, OnResolverStatus,
                                 WINHTTP_CALLBACK_FLAG_REQUEST_ERROR |
                                     WINHTTP_CALLBACK_FLAG_GETPROXYFORURL_COMPLETE |
                                     WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK ||
        !WinHttpSetOption(resolver, WINHTTP_OPTION_CONTEXT_VALUE, &contextValue,
                          sizeof contextValue)) {
        delete context;
        return std::nullopt;
    }
    // From here the context is the callback's, which lets it go when the handle closes.
    const DWORD started = WinHttpGetProxyForUrlEx(resolver, url.c_str(), &options, contextValue);
    if (started != ERROR_IO_PENDING && started != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const DWORD wait = static_cast<DWORD>(std::min<long long>(timeout.count(), INFINITE - 1));
    if (WaitForSingleObject(lookup->done.get(), wait) != WAIT_OBJECT_0 ||
        lookup->error != ERROR_SUCCESS) {
        return std::nullopt;
    }
    WINHTTP_PROXY_RESULT result{};
    if (WinHttpGetProxyResult(resolver, &result) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const ScriptAnswer answer = AnswerOf(result);
    WinHttpFreeProxyResult(&result);
    return answer;
}

// The script's answer for `url`, kept per network and per settings.
std::optional<ScriptAnswer> KeptAnswer(ProxyRouteCache& routes, const ScriptLookup& ask,
                                       const std::wstring& url, const std::string& origin,
                                       bool detect, const wchar_t* scriptUrl,
                                       std::chrono::milliseconds timeout) {
    const std::string key = (detect ? "detect " : "script ") +
                            (scriptUrl ? Utf8FromWide(scriptUrl) : std::string()) + " " + origin;
    return routes.answer(key, [&] { return ask(url, detect, scriptUrl, timeout); });
}

// The Internet Options try their three ways in this order, each only when the one before found
// nothing: automatic detection (WPAD), the configuration script, the proxy set by hand. The
// options themselves are read each time, which is quick, so a change to them counts at once.
ScriptAnswer RouteFor(ProxyRouteCache& routes, const ScriptLookup& ask, const std::wstring& url,
                      const std::string& origin, std::chrono::milliseconds timeout) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        return {};
    }
    const GlobalString scriptUrl(config.lpszAutoConfigUrl);
    const GlobalString proxies(config.lpszProxy);
    const GlobalString bypass(config.lpszProxyBypass);
    if (config.fAutoDetect) {
        if (auto route = KeptAnswer(routes, ask, url, origin, true, nullptr, timeout)) {
            return *route;
        }
    }
    if (scriptUrl) {
        if (auto route = KeptAnswer(routes, ask, url, origin, false, scriptUrl.get(), timeout)) {
            return *route;
        }
    }
    if (!proxies) {
        return {};
    }
    return ScriptAnswer{Utf8FromWide(proxies.get()),
                        bypass ? Utf8FromWide(bypass.get()) : std::string()};
}

}  // namespace

std::optional<ScriptAnswer> AskProxyScript(const std::wstring& url, bool detect,
                                           const wchar_t* scriptUrl,
                                           std::chrono::milliseconds timeout) {
    const HINTERNET session = ProgramSession();
    if (!session) {
        return std::nullopt;
    }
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
    HINTERNET resolver = nullptr;
    if (WinHttpCreateProxyResolver(session, &resolver) == ERROR_SUCCESS) {
        return AskResolver(resolver, url, options, timeout);
    }
    // Without a resolver (before Windows 8, and in Wine) the older call waits within the
    // session's time-outs, which bound the script's fetch though not the detection.
    const int wait = static_cast<int>(std::min<long long>(timeout.count(), INT_MAX));
    WinHttpSetTimeouts(session, wait, wait, wait, wait);
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
        return std::nullopt;
    }
    const GlobalString proxies(info.lpszProxy);
    const GlobalString bypass(info.lpszProxyBypass);
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !proxies) {
        return ScriptAnswer{};
    }
    return ScriptAnswer{Utf8FromWide(proxies.get()),
                        bypass ? Utf8FromWide(bypass.get()) : std::string()};
}

std::optional<ProxySetting> SystemHttpsProxyWith(ProxyRouteCache& routes, const ScriptLookup& ask,
                                                 const std::string& url,
                                                 std::chrono::milliseconds timeout) {
    const std::wstring wideUrl = WideFromUtf8(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts) || !parts.lpszHostName) {
        return std::nullopt;
    }
    const std::string host = Utf8FromWide({parts.lpszHostName, parts.dwHostNameLength});
    const ScriptAnswer route =
        RouteFor(routes, ask, wideUrl, host + ":" + std::to_string(parts.nPort), timeout);
    const std::string proxy = HttpsProxyEntry(route.proxies);
    if (proxy.empty() || BypassesProxy(route.bypass, host, parts.nPort)) {
        return std::nullopt;
    }
    // Windows answers a proxy's Negotiate or NTLM challenge for the signed-in user; the bypass
    // decided above, libcurl needs no list of its own.
    return ProxySetting{proxy, {}, true};
}

std::optional<ProxySetting> SystemHttpsProxy(const std::string& url,
                                             std::chrono::milliseconds timeout) {
    return SystemHttpsProxyWith(Routes(), AskProxyScript, url, timeout);
}

void ForgetSystemProxyRoutes() {
    Routes().forget();
}
