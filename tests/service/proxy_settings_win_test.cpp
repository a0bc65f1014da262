// The proxy as Windows users set it in the Internet Options: how the lists read, and requests
// under Wine with the options written where Windows keeps them, a configuration script served on
// loopback and a proxy on loopback that tunnels or asks for credentials.

// libcurl's header brings in winsock2.h, which must come before windows.h.
#include <curl/curl.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "environment_variable.h"
#include "https_client.h"
#include "local_service.h"
#include "loopback_proxy.h"
#include "proxy_list_win.h"
#include "proxy_route_cache.h"
#include "proxy_settings_win.h"
#include "temp_dir.h"
#include "test_certs.h"
#include "time_scale.h"

using namespace std::chrono_literals;

TEST(ProxyList, TheHttpsEntry) {
    const struct {
        const char* list;
        const char* entry;
    } cases[] = {
        {"proxy:8080", "proxy:8080"},       {"http=a:80;https=b:443", "b:443"},
        {"http=a:80 https=b:443", "b:443"}, {"HTTPS=b:443", "b:443"},
        {"http=a:80;ftp=c:21", ""},         {"http=a:80;every:3128", "every:3128"},
        {"first:1;second:2", "first:1"},    {"DIRECT", ""},
        {"direct;proxy:8080", ""},          {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HttpsProxyEntry(c.list), c.entry) << c.list;
    }
}

TEST(ProxyList, TheBypassList) {
    const struct {
        const char* list;
        const char* host;
        unsigned port;
        bool bypasses;
    } cases[] = {
        {"*.corp", "a.corp", 443, true},
        {"*.corp", "a.b.CORP", 443, true},
        {"*.corp", "corp", 443, false},
        {"*.corp", "acorp", 443, false},
        {"*.corp", "a.corp.example", 443, false},
        {"<local>", "intranet", 443, true},
        {"<LOCAL>", "intranet", 443, true},
        {"<local>", "a.corp", 443, false},
        {"<local>", "10.1.2.3", 443, false},
        {"10.*", "10.1.2.3", 443, true},
        {"10.*", "110.1.2.3", 443, false},
        {"*internal*", "my-internal-host.example", 443, true},
        {"updates.example", "UPDATES.example", 443, true},
        {"updates.example", "x.updates.example", 443, false},
        {"updates.example:443", "updates.example", 443, true},
        {"updates.example:8443", "updates.example", 443, false},
        {"https://updates.example", "updates.example", 443, true},
        {"http://updates.example", "updates.example", 443, false},
        {"[::1]", "::1", 443, true},
        {"*", "anything.example", 443, true},
        {"a.corp; *.example ;;b.corp", "x.example", 443, true},
        {"a.corp;b.corp", "c.corp", 443, false},
        {"", "a.corp", 443, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BypassesProxy(c.list, c.host, c.port), c.bypasses)
            << c.list << " for " << c.host << ":" << c.port;
    }
}

namespace {

// The Internet Options' connection settings, as Windows keeps them for the current user.
const wchar_t kConnections[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr std::uint32_t kDirect = 1, kManualProxy = 2, kScript = 4, kAutoDetect = 8;

struct InternetOptions {
    std::uint32_t flags = kDirect;
    std::string proxy;
    std::string bypass;
    std::string script;
};

// Writes `options` in the layout of "DefaultConnectionSettings": a version, a counter and the
// flags, then the proxy, bypass and script strings, each after its length.
void Apply(const InternetOptions& options) {
    std::string blob;
    const auto word = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            blob.push_back(static_cast<char>(value >> (8 * i) & 0xff));
        }
    };
    const auto text = [&](const std::string& value) {
        word(static_cast<std::uint32_t>(value.size()));
        blob += value;
    };
    word(0x46);
    word(1);
    word(options.flags);
    text(options.proxy);
    text(options.bypass);
    text(options.script);
    blob.append(32, '\0');
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(
        RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY,
                       reinterpret_cast<const BYTE*>(blob.data()), static_cast<DWORD>(blob.size())),
        ERROR_SUCCESS);
    RegCloseKey(key);
}

class SystemProxyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Wine hands the build machine's environment on; only the Internet Options count here.
        for (const char* name :
             {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            UnsetEnv(name);
        }
        WriteFile(root.path() / "file", "the body\n");
    }
    void TearDown() override { Apply({}); }

    std::string Url(const char* host) const {
        return "https://" + std::string(host) + ":" + std::to_string(service.port()) + "/file";
    }
    // The CONNECT request the proxy gets for `host`.
    std::string ConnectLine(const char* host) const {
        return "CONNECT " + std::string(host) + ":" + std::to_string(service.port()) +
               " HTTP/1.1\r\n";
    }

    TempDir root;
    LocalService service{LocalService::Config{root.path(), TestCertificate("server.pem"),
                                              TestCertificate("server.key"), 0}};
    LoopbackProxy tunnel{{}};
    // Names the tunnel for every host but 127.0.0.1, which it sends direct.
    LoopbackProxy scriptServer{
        {"function FindProxyForURL(url, host) {\n"
         "    if (host == \"127.0.0.1\") return \"DIRECT\";\n"
         "    return \"PROXY " +
         tunnel.address() + "; DIRECT\";\n}\n"}};
    LoopbackProxy brokenScriptServer{{"function FindProxyForURL(url, host) {"}};
    HttpsOptions options{TestCertificate("ca.pem"), Scaled(5000ms)};
};

}  // namespace

TEST_F(SystemProxyTest, TheInternetOptionsChooseTheRoute) {
    const std::string script = "http://" + scriptServer.address() + "/proxy.pac";
    const std::string brokenScript = "http://" + brokenScriptServer.address() + "/proxy.pac";
    const struct {
        const char* name;
        InternetOptions settings;
        const char* host;
        bool proxied;
    } cases[] = {
        {"no proxy", {}, "localhost", false},
        {"the script names the proxy", {kDirect | kScript, "", "", script}, "localhost", true},
        {"the script goes direct", {kDirect | kScript, "", "", script}, "127.0.0.1", false},
        // Wine finds no script by automatic detection, nor does a network without one.
        {"detection finds nothing, the script counts",
         {kDirect | kAutoDetect | kScript, "", "", script},
         "localhost",
         true},
        {"a script that cannot run leaves the proxy set by hand",
         {kDirect | kScript | kManualProxy, tunnel.address(), "", brokenScript},
         "127.0.0.1",
         true},
        {"a script's answer outweighs the proxy set by hand",
         {kDirect | kScript | kManualProxy, "127.0.0.1:1", "", script},
         "127.0.0.1",
         false},
        {"a proxy set by hand",
         {kDirect | kManualProxy, tunnel.address(), "", ""},
         "127.0.0.1",
         true},
        {"one proxy per scheme",
         {kDirect | kManualProxy, "http=127.0.0.1:1;https=" + tunnel.address(), "", ""},
         "localhost",
         true},
        {"a host in the bypass list",
         {kDirect | kManualProxy, tunnel.address(), "*.invalid;localhost", ""},
         "localhost",
         false},
        {"a host outside the bypass list",
         {kDirect | kManualProxy, tunnel.address(), "*.invalid;localhost", ""},
         "127.0.0.1",
         true},
        {"a plain name is local",
         {kDirect | kManualProxy, tunnel.address(), "<local>", ""},
         "localhost",
         false},
        {"a wildcard address",
         {kDirect | kManualProxy, tunnel.address(), "127.0.0.*", ""},
         "127.0.0.1",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Apply(c.settings);
        const std::size_t before = tunnel.Heads().size();
        const std::size_t requestsBefore = service.Requests().size();
        try {
            EXPECT_EQ(HttpsGet(Url(c.host), options), "the body\n");
        } catch (const HttpsError& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        const auto heads = tunnel.Heads();
        if (c.proxied) {
            EXPECT_EQ(heads.size(), before + 1);
            if (heads.size() > before) {
                EXPECT_EQ(heads.back().rfind(ConnectLine(c.host), 0), 0u) << heads.back();
            }
        } else {
            EXPECT_EQ(heads.size(), before);
        }
        // Whichever the road, the service gets no credentials.
        const auto requests = service.Requests();
        EXPECT_EQ(requests.size(), requestsBefore + 1);
        for (std::size_t i = requestsBefore; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].head.find("Authorization"), std::string::npos)
                << requests[i].head;
        }
    }
}

// Finding the script's answer may take seconds (automatic detection above all), so it is kept
// for the network: asked once for many requests, again after the network changed (seeded here:
// Wine's NotifyAddrChange never reports one) or a request failed, and apart for other settings:
// with detection on, detection is asked (and finds nothing in Wine, which is kept too), then the
// script's answer kept from before counts.
TEST_F(SystemProxyTest, TheScriptIsAskedOncePerNetwork) {
    const std::string script = "http://" + scriptServer.address() + "/proxy.pac";
    bool networkChanged = false;
    ProxyRouteCache routes([&] { return std::exchange(networkChanged, false); });
    int asked = 0;
    const ScriptLookup ask = [&](const std::wstring& url, bool detect, const wchar_t* scriptUrl,
                                 std::chrono::milliseconds timeout) {
        ++asked;
        return AskProxyScript(url, detect, scriptUrl, timeout);
    };
    const struct {
        const char* what;
        InternetOptions settings;
        bool networkChanges;
        bool requestFailed;
        int askedAfter;
    } steps[] = {
        {"the first request", {kDirect | kScript, "", "", script}, false, false, 1},
        {"a second", {kDirect | kScript, "", "", script}, false, false, 1},
        {"a third", {kDirect | kScript, "", "", script}, false, false, 1},
        {"on another network", {kDirect | kScript, "", "", script}, true, false, 2},
        {"the next there", {kDirect | kScript, "", "", script}, false, false, 2},
        {"after a failed request", {kDirect | kScript, "", "", script}, false, true, 3},
        {"with detection on too",
         {kDirect | kAutoDetect | kScript, "", "", script},
         false,
         false,
         4},
        {"the next with it", {kDirect | kAutoDetect | kScript, "", "", script}, false, false, 4},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        Apply(step.settings);
        networkChanged = step.networkChanges;
        if (step.requestFailed) {
            routes.forget();
        }
        const auto proxy = SystemHttpsProxyWith(routes, ask, Url("localhost"), options.timeout);
        ASSERT_TRUE(proxy);
        EXPECT_EQ(proxy->proxy, tunnel.address());
        EXPECT_EQ(asked, step.askedAfter);
    }
}

// The environment comes first, as on every system.
TEST_F(SystemProxyTest, AProxyVariableOutweighsTheInternetOptions) {
    Apply({kDirect | kManualProxy, tunnel.address(), "", ""});
    SetEnv("https_proxy", "http://127.0.0.1:1");
    EXPECT_THROW(HttpsGet(Url("localhost"), options), HttpsError);
    UnsetEnv("https_proxy");
    EXPECT_TRUE(tunnel.Heads().empty());
    EXPECT_TRUE(service.Requests().empty());
}

// Windows answers a proxy's Negotiate or NTLM challenge for the signed-in user only through a
// libcurl built with SSPI; one without it would offer no answer, and a proxy that wants one
// would refuse every user of the program.
TEST(ProxyCredentials, LibcurlAnswersThroughWindows) {
    const long features = curl_version_info(CURLVERSION_NOW)->features;
    EXPECT_NE(features & CURL_VERSION_SSPI, 0);
    EXPECT_NE(features & CURL_VERSION_SPNEGO, 0);
    EXPECT_NE(features & CURL_VERSION_NTLM, 0);
}

// A proxy that wants to know who asks and takes no answer: the request fails on its own, on the
// error road, and the service never hears of it. (Wine's SSPI cannot build an answer here, so
// libcurl asks again without one; see docs/windows-build.md.)
TEST_F(SystemProxyTest, AProxyThatAsksForCredentialsFailsTheRequest) {
    LoopbackProxy demanding({"", true});
    Apply({kDirect | kManualProxy, demanding.address(), "", ""});
    auto done = std::async(std::launch::async, [&]() -> std::string {
        try {
            HttpsGet(Url("localhost"), options);
        } catch (const HttpsError& e) {
            return e.what();
        }
        return "the request succeeded";
    });
    ASSERT_EQ(done.wait_for(Scaled(30s)), std::future_status::ready);
    const std::string what = done.get();
    EXPECT_NE(what.find("407"), std::string::npos) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    const auto heads = demanding.Heads();
    ASSERT_FALSE(heads.empty());
    EXPECT_EQ(heads.front().rfind(ConnectLine("localhost"), 0), 0u) << heads.front();
    // An answer, if any, is Windows' own, never a password in the clear.
    for (const std::string& head : heads) {
        EXPECT_EQ(head.find("Proxy-Authorization: Basic"), std::string::npos) << head;
    }
    EXPECT_TRUE(service.Requests().empty());
}
