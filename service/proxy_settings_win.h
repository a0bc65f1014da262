// The Windows proxy lookup with what it keeps and how it asks a configuration script given, so
// that a test can count the scripts asked and say when the network changed, which Wine cannot
// (its NotifyAddrChange never reports a change).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "proxy_route_cache.h"
#include "proxy_settings.h"

// What a configuration script answers for `url`: the one that automatic detection finds
// (`detect`), or the one at `scriptUrl`. Nothing when no script could be found, fetched or run
// within `timeout`.
using ScriptLookup = std::function<std::optional<ScriptAnswer>(const std::wstring& url, bool detect,
                                                               const wchar_t* scriptUrl,
                                                               std::chrono::milliseconds timeout)>;

// The lookup SystemHttpsProxy makes, through the program's one WinHTTP session.
std::optional<ScriptAnswer> AskProxyScript(const std::wstring& url, bool detect,
                                           const wchar_t* scriptUrl,
                                           std::chrono::milliseconds timeout);

// SystemHttpsProxy with the answers kept in `routes` and scripts asked through `ask`.
std::optional<ProxySetting> SystemHttpsProxyWith(ProxyRouteCache& routes, const ScriptLookup& ask,
                                                 const std::string& url,
                                                 std::chrono::milliseconds timeout);
