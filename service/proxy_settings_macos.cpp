/*
 * Reads the https proxy, its port and its exceptions from the system's dynamic store and turns
 * them into the host:port and comma-separated text libcurl takes. The copied dictionary is owned
 * here and released on return, while the values looked up in it are borrowed, so they are turned
 * into strings before it goes. Each value's type is checked before use.
 */
#include <CoreFoundation/CoreFoundation.h>
#include <SystemConfiguration/SystemConfiguration.h>

#include <memory>
#include <type_traits>

#include "proxy_settings.h"

namespace {

struct CfReleaser {
    void operator()(CFTypeRef ref) const { CFRelease(ref); }
};
using CfDictionary = std::unique_ptr<std::remove_pointer_t<CFDictionaryRef>, CfReleaser>;

// The buffer is sized for the longest possible UTF-8 form plus the closing zero, then cut to the
// real length. A string that cannot be converted gives an empty one.
std::string Text(CFStringRef string) {
    const CFIndex length =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string out(static_cast<std::size_t>(length), '\0');
    if (!CFStringGetCString(string, out.data(), length, kCFStringEncodingUTF8)) {
        return {};
    }
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// A missing key or a value that is not a number gives 0, which the callers read as "not enabled"
// and "no port set".
int Integer(CFDictionaryRef dict, CFStringRef key) {
    int value = 0;
    const auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(dict, key));
    if (number && CFGetTypeID(number) == CFNumberGetTypeID()) {
        CFNumberGetValue(number, kCFNumberIntType, &value);
    }
    return value;
}

}  // namespace

// The preferences name one proxy for every https address, with its exceptions for libcurl.
std::optional<ProxySetting> SystemHttpsProxy(const std::string&, std::chrono::milliseconds) {
    const CfDictionary proxies(SCDynamicStoreCopyProxies(nullptr));
    if (!proxies || Integer(proxies.get(), kSCPropNetProxiesHTTPSEnable) == 0) {
        return std::nullopt;
    }
    const auto host =
        static_cast<CFStringRef>(CFDictionaryGetValue(proxies.get(), kSCPropNetProxiesHTTPSProxy));
    if (!host || CFGetTypeID(host) != CFStringGetTypeID()) {
        return std::nullopt;
    }
    ProxySetting setting{Text(host), {}, false};
    // Without a positive port the host stands alone; with 8080, "proxy" becomes "proxy:8080".
    if (const int port = Integer(proxies.get(), kSCPropNetProxiesHTTPSPort); port > 0) {
        setting.proxy += ":" + std::to_string(port);
    }
    const auto exceptions = static_cast<CFArrayRef>(
        CFDictionaryGetValue(proxies.get(), kSCPropNetProxiesExceptionsList));
    if (exceptions && CFGetTypeID(exceptions) == CFArrayGetTypeID()) {
        for (CFIndex i = 0; i < CFArrayGetCount(exceptions); ++i) {
            const auto entry = static_cast<CFStringRef>(CFArrayGetValueAtIndex(exceptions, i));
            if (entry && CFGetTypeID(entry) == CFStringGetTypeID()) {
                // The comma goes in only once something is there, so "a" and "b" give "a,b".
                setting.noProxy += (setting.noProxy.empty() ? "" : ",") + Text(entry);
            }
        }
    }
    return setting;
}

// The settings are read for each request, so there is nothing kept to forget.
void ForgetSystemProxyRoutes() {}
