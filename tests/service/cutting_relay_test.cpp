// The relay the resume roads and their benchmark stand on: a test that relies on "cut after N
// bytes" is only as good as the cut.
#include "cutting_relay.h"

#include <gtest/gtest.h>

#include <atomic>

#include "https_client.h"
#include "local_service.h"
#include "noise.h"
#include "temp_dir.h"
#include "test_certs.h"
#include "time_scale.h"

namespace {

constexpr std::size_t kSize = 3 << 20;

class CuttingRelayTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFile(root.path() / "big.bin", Noise(kSize, 7)); }

    std::string Get(const CuttingRelay& relay) {
        return HttpsGet("https://localhost:" + std::to_string(relay.port()) + "/big.bin", options);
    }

    TempDir root;
    LocalService service{
        {root.path(), TestCertificate("server.pem"), TestCertificate("server.key"), 0}};
    HttpsOptions options{TestCertificate("ca.pem"), Scaled(std::chrono::milliseconds(10000))};
};

TEST_F(CuttingRelayTest, PassesTlsUntouchedAndCountsBothWays) {
    CuttingRelay::Config config;
    config.serverPort = service.port();
    const CuttingRelay relay(config);
    EXPECT_EQ(Get(relay), Noise(kSize, 7));
    ASSERT_TRUE(relay.WaitForEnded(1, Scaled(std::chrono::milliseconds(10000))));
    const CuttingRelay::Connection ended = relay.Ended().at(0);
    EXPECT_GT(ended.fromServer, kSize);
    EXPECT_EQ(relay.fromServer(), ended.fromServer);
    EXPECT_GT(ended.fromClient, 0u);
    EXPECT_FALSE(ended.cut);
    EXPECT_EQ(relay.cuts(), 0);
}

TEST_F(CuttingRelayTest, EndsAConnectionAtExactlyTheCapThenRunsItsHook) {
    const std::uint64_t cap = 1 << 20;
    struct Case {
        bool cutOnce;
        bool secondWhole;  // the second request comes through
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.cutOnce ? "only the first connection" : "every connection");
        int hooked = 0;
        std::uint64_t carriedAtHook = 0;
        // Set after the relay starts; its threads see it through the atomic.
        std::atomic<CuttingRelay*> self{nullptr};
        CuttingRelay::Config config;
        config.serverPort = service.port();
        config.cutAfter = cap;
        config.cutOnce = c.cutOnce;
        config.onCut = [&](int cut) {
            hooked = cut;
            carriedAtHook = self.load()->fromServer();
        };
        CuttingRelay relay(config);
        self = &relay;
        EXPECT_THROW(Get(relay), HttpsError);
        ASSERT_TRUE(relay.WaitForCuts(1, Scaled(std::chrono::milliseconds(10000))));
        EXPECT_EQ(hooked, 1);
        EXPECT_EQ(carriedAtHook, cap);
        EXPECT_EQ(relay.fromServer(), cap);
        if (c.secondWhole) {
            EXPECT_EQ(Get(relay), Noise(kSize, 7));
            EXPECT_EQ(relay.cuts(), 1);
        } else {
            EXPECT_THROW(Get(relay), HttpsError);
            ASSERT_TRUE(relay.WaitForCuts(2, Scaled(std::chrono::milliseconds(10000))));
            EXPECT_EQ(relay.fromServer(), 2 * cap);
        }
    }
}

}  // namespace
