// The script's answers kept per network: asked once for many requests, and again after the
// network changed or a request failed.
#include "proxy_route_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Network {
    bool changed = false;  // what the next question about the network answers
    int finds = 0;
};

class ProxyRouteCacheTest : public ::testing::Test {
  protected:
    Network network;
    ProxyRouteCache cache{[this] {
        const bool changed = network.changed;
        network.changed = false;
        return changed;
    }};

    std::optional<ScriptAnswer> ask(const std::string& key,
                                    std::optional<ScriptAnswer> answer = ScriptAnswer{"a:1", ""}) {
        return cache.answer(key, [&] {
            ++network.finds;
            return answer;
        });
    }
};

TEST_F(ProxyRouteCacheTest, ManyRequestsAskOnceAndAChangedNetworkAsksAgain) {
    const struct {
        const char* what;
        bool networkChanges;
        bool requestFailed;
        int findsAfter;
    } steps[] = {
        {"the first request", false, false, 1},
        {"a second", false, false, 1},
        {"a third", false, false, 1},
        {"after a change of network", true, false, 2},
        {"the next on that network", false, false, 2},
        {"after a failed request", false, true, 3},
        {"the next after it", false, false, 3},
    };
    for (const auto& step : steps) {
        network.changed = step.networkChanges;
        if (step.requestFailed) {
            cache.forget();
        }
        const auto answer = ask("script http://wpad/ host:443");
        ASSERT_TRUE(answer) << step.what;
        EXPECT_EQ(answer->proxies, "a:1") << step.what;
        EXPECT_EQ(network.finds, step.findsAfter) << step.what;
    }
}

// Where detection finds nothing it takes as long each time: that is kept too.
TEST_F(ProxyRouteCacheTest, NoScriptIsKeptAsAnAnswer) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(ask("detect host:443", std::nullopt));
    }
    EXPECT_EQ(network.finds, 1);
}

TEST_F(ProxyRouteCacheTest, OtherSettingsOrAnotherServiceAreAskedApart) {
    EXPECT_EQ(ask("detect host:443", ScriptAnswer{"a:1", ""})->proxies, "a:1");
    EXPECT_EQ(ask("script http://x/p.pac host:443", ScriptAnswer{"b:2", ""})->proxies, "b:2");
    EXPECT_EQ(ask("detect other:443", ScriptAnswer{"", ""})->proxies, "");
    EXPECT_EQ(ask("detect host:443", ScriptAnswer{"changed:9", ""})->proxies, "a:1");
    EXPECT_EQ(network.finds, 3);
}

// Requests that start together wait for one lookup rather than each making its own.
TEST(ProxyRouteCacheThreads, RequestsTogetherMakeOneLookup) {
    ProxyRouteCache cache([] { return false; });
    std::atomic<int> finds{0};
    std::vector<std::thread> requests;
    for (int i = 0; i < 8; ++i) {
        requests.emplace_back([&] {
            const auto answer = cache.answer("detect host:443", [&] {
                ++finds;
                // Long enough for the others to arrive while it is under way.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return std::optional<ScriptAnswer>(ScriptAnswer{"a:1", ""});
            });
            EXPECT_TRUE(answer && answer->proxies == "a:1");
        });
    }
    for (auto& request : requests) {
        request.join();
    }
    EXPECT_EQ(finds, 1);
}

}  // namespace
