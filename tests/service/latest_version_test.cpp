/*
 * Runs the fetch of the latest versions against a local HTTPS service that serves two JSON
 * documents from a temporary folder. The version document comes first, and the driver record is
 * asked for, through a callback, once that has succeeded. A failed version document throws and
 * leaves the state as it was, while a failed driver record is swallowed and leaves the old driver
 * fields. Faults are set per path, and the service's request log shows what was asked and in which
 * order.
 */
#include "latest_version.h"

#include <gtest/gtest.h>

#include "https_client.h"
#include "local_service.h"
#include "service_addresses.h"
#include "temp_dir.h"
#include "test_certs.h"
#include "time_scale.h"
#include "version_document.h"

using namespace std::chrono_literals;

namespace {

const std::string kVersionPath = "/nv420test/appApi/get/nv420ToolMacVersion";
const std::string kDriverPath = "/nv420test/appApi/get/nV420CoordinatorUpdateToolUSBDriver";

class LatestVersionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The leading slash is dropped because joining an absolute path would replace the folder
        // instead of extending it.
        WriteFile(root.path() / kVersionPath.substr(1),
                  R"({"UpdateToolVersion":"3.2","UpdateToolUrl":"{{base}}\/update.zip",)"
                  R"("nV420PackageVersion":"1.0.7"})");
        WriteFile(root.path() / kDriverPath.substr(1),
                  R"({"version":"6.0","directory":"CP210x","installer":"i","link":"l"})");
        source.versionAddress = VersionAddress(service.host(), "Darwin");
        source.serviceHost = service.host();
        source.system = {"Darwin", "23.1.0", "arm64"};
        source.extraCaFile = TestCertificate("ca.pem");
        source.versionTimeout = Scaled(2000ms);
        source.driverTimeout = Scaled(1000ms);
        // These cases are of the documents alone; the release manifest has its own below.
        source.trust.keys = {};
        // These values differ from the served ones, so a field left alone can be told from one
        // overwritten. The version document has no package address, so "kept" must survive a
        // successful fetch.
        before.UpdateToolVersion = "old";
        before.nV420PackageUrl = "kept";
        before.CP210x_VCP_DriverVersion = "old driver";
    }

    std::size_t RequestsFor(const std::string& path) {
        std::size_t n = 0;
        for (const auto& r : service.Requests()) {
            // Targets are matched by prefix because the driver request carries a query string
            // after its path.
            n += r.target.rfind(path, 0) == 0;
        }
        return n;
    }

    // The callback reads source when it is called, so a case may still change the system or a
    // timeout after SetUp.
    void Fetch(UpdateState& state) {
        FetchLatestVersions(source, state, [this] { return FetchDriverRecord(source); });
    }

    // Declared before the service, so that the folder exists when the service is built on it and
    // is removed after the service is gone.
    TempDir root;
    LocalService service{
        {root.path(), TestCertificate("server.pem"), TestCertificate("server.key"), 0}};
    LatestVersionSource source;
    UpdateState before;
};

}  // namespace

TEST_F(LatestVersionTest, AppliesTheDocumentThenTheDriverRecord) {
    UpdateState state = before;
    Fetch(state);
    EXPECT_EQ(state.UpdateToolVersion, "3.2");
    EXPECT_EQ(state.UpdateToolUrl, service.base() + "/update.zip");
    EXPECT_EQ(state.nV420PackageVersion, "1.0.7");
    EXPECT_EQ(state.nV420PackageUrl, "kept");
    EXPECT_EQ(state.CP210x_VCP_DriverVersion, "6.0");
    EXPECT_EQ(state.CP210x_VCP_DriverDirectory, "CP210x");
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, kVersionPath);
    EXPECT_EQ(requests[1].target, kDriverPath +
                                      "?platform_system=Darwin&platform_release=23.1.0"
                                      "&platform_machine=arm64");
}

TEST_F(LatestVersionTest, EveryDriverFailureIsSilent) {
    const struct {
        const char* name;
        std::optional<Fault> fault;
        std::string body;
        const char* machine;
        bool requested = true;
    } cases[] = {
        {"HTTP error", Fault(FaultKind::Status, 404), "", "arm64"},
        {"no answer", Fault(FaultKind::Drop), "", "arm64"},
        {"a stall",
         [] {
             Fault f(FaultKind::StallHeaders);
             f.delay = Scaled(20s);
             return f;
         }(),
         "", "arm64"},
        {"an answer that never ends", Fault(FaultKind::Endless), "", "arm64"},
        {"not JSON", std::nullopt, "<html>", "arm64"},
        {"eu", std::nullopt, R"({"eu":1,"version":"7","directory":"d","installer":"i","link":"l"})",
         "arm64"},
        {"incomplete", std::nullopt, R"({"version":"7","installer":"i"})", "arm64"},
        {"a query that cannot be sent", std::nullopt, "", "arm 64", false},
    };
    // A case without a body leaves the file as it stands. The faults come first and so run over
    // the valid record from SetUp; the last case inherits the incomplete one, but its request is
    // never sent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.ClearFaults();
        if (c.fault) {
            service.AddFault(kDriverPath, *c.fault);
        }
        if (!c.body.empty()) {
            WriteFile(root.path() / kDriverPath.substr(1), c.body);
        }
        source.system.machine = c.machine;
        // The request log grows over the whole loop, so each case checks the difference: one more
        // request, or none when the space in "arm 64" stops it.
        const std::size_t driverRequests = RequestsFor(kDriverPath);
        UpdateState state = before;
        Fetch(state);
        EXPECT_EQ(state.UpdateToolVersion, "3.2");
        EXPECT_EQ(state.CP210x_VCP_DriverVersion, "old driver");
        EXPECT_EQ(state.CP210x_VCP_DriverDirectory, "");
        EXPECT_EQ(RequestsFor(kDriverPath), driverRequests + (c.requested ? 1 : 0));
    }
}

TEST_F(LatestVersionTest, FailedOrMalformedDocumentChangesNothingAndSkipsTheDriver) {
    UpdateState state = before;
    service.AddFault(kVersionPath, {FaultKind::Status, 500, {}});
    EXPECT_THROW(Fetch(state), HttpsError);

    service.ClearFaults();
    service.AddFault(kVersionPath, {FaultKind::Endless});
    EXPECT_THROW(Fetch(state), HttpsError);

    service.ClearFaults();
    // The address comes before the broken member, a key without a value, so applying fields while
    // parsing would leave "new" in the state.
    WriteFile(root.path() / kVersionPath.substr(1),
              R"({"UpdateToolUrl":"new","nV420PackageVersion"})");
    EXPECT_THROW(Fetch(state), MalformedVersionDocument);

    EXPECT_EQ(state.UpdateToolVersion, before.UpdateToolVersion);
    EXPECT_EQ(state.UpdateToolUrl, before.UpdateToolUrl);
    EXPECT_EQ(RequestsFor(kDriverPath), 0u);
}

TEST_F(LatestVersionTest, VersionTimeoutIsItsOwn) {
    Fault stall(FaultKind::StallHeaders);
    stall.delay = Scaled(20s);
    service.AddFault(kVersionPath, stall);
    UpdateState state = before;
    // The stall lasts 20 s against a version timeout of 2 s, all scaled; a limit of 10 s leaves
    // slack for a slow machine but is too short to wait the stall out.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(Fetch(state), HttpsError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, Scaled(10s));
}
