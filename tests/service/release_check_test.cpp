// The release manifest at the check, served over TLS by the local service: what it accepts, what
// it refuses as not the maker's, and what it takes for a network that should be asked again.
#include <gtest/gtest.h>

#include <ctime>

#include "https_client.h"
#include "latest_version.h"
#include "local_service.h"
#include "release_signature.h"
#include "served_manifest.h"
#include "service_addresses.h"
#include "temp_dir.h"
#include "test_certs.h"
#include "time_scale.h"

using namespace std::chrono_literals;

namespace {

// The same path serves as the request path and, with substr(1) dropping its leading slash, as the
// file's place under the temporary root. An address that starts with the slash would count as
// absolute when joined to the root.
const std::string kVersionPath = "/nv420test/appApi/get/nv420ToolMacVersion";
const std::string kManifestPath = kVersionPath + ".sig";
const std::string kDriverPath = "/nv420test/appApi/get/nV420CoordinatorUpdateToolUSBDriver";
// The raw strings hold JSON as it is sent, the escaped slashes included. {{base}} holds the place
// of the service's own address, which is known only once the service runs.
const std::string kDocument =
    R"({"UpdateToolVersion":"3.2","UpdateToolUrl":"{{base}}\/d\/update.zip",)"
    R"("nV420PackageVersion":"1.0.7","nV420PackageUrl":"{{base}}\/d\/files.zip"})";
const std::string kDriver =
    R"({"version":"6.0","directory":"CP210x","installer":"i","link":"{{base}}/d/CP210x.zip"})";

// Check sorts by exception type: ManifestRefusal gives NotFromMaker, any other HttpsError gives
// Network.
enum class Outcome { Accepted, NotFromMaker, Network };

class ReleaseCheckTest : public ::testing::Test {
  protected:
    // The table test calls this again by hand before each case, so it must stay repeatable and
    // must set back every field of source.trust that a case changes. It leaves faults and a
    // manifest file from an earlier case alone; the caller clears those.
    void SetUp() override {
        WriteFile(root.path() / kVersionPath.substr(1), kDocument);
        WriteFile(root.path() / kDriverPath.substr(1), kDriver);
        WriteFile(root.path() / "d/update.zip", "tool bytes");
        WriteFile(root.path() / "d/files.zip", "firmware bytes");
        WriteFile(root.path() / "d/CP210x.zip", "driver bytes");
        // One above the installed serial set below, and the same as in Catalogue(), so a manifest
        // passes the serial check unless a case moves one of the numbers.
        WriteFile(root.path() / "release-serial", "4\n");
        source.versionAddress = VersionAddress(service.host(), "Darwin");
        source.serviceHost = service.host();
        source.system = {"Darwin", "23.1.0", "arm64"};
        source.extraCaFile = TestCertificate("ca.pem");
        source.versionTimeout = Scaled(2000ms);
        source.driverTimeout = Scaled(1000ms);
        source.manifestTimeout = Scaled(1000ms);
        source.trust.keys = ReadReleaseKeys(ReadFile(TestKey("release-keys.pem")));
        source.trust.platform = kManifestMac;
        source.trust.installedSerial = 3;
        source.trust.minSerial = 0;
        // Cases count their expiry from this stored time, not from a fresh clock, so "23 hours
        // ago" is exact however slowly the test runs.
        source.trust.now = std::time(nullptr);
    }

    // The catalogue as the service serves it now, to sign differently from the service.
    ServedCatalogue Catalogue() const {
        // Both documents go in as the client will receive them, with the address filled in.
        // Digests of the raw templates would not match the downloaded bytes.
        ServedCatalogue c;
        c.root = root.path();
        c.base = service.base();
        c.versionDocument = Served(kDocument);
        c.driverRecord = Served(kDriver);
        c.serial = 4;
        c.expires = source.trust.now + 3600;
        return c;
    }
    std::string Served(std::string text) const {
        // Each round replaces the first placeholder left, 8 characters long, and searches again
        // from the start; kDocument takes two rounds. It ends because the base address does not
        // itself contain the placeholder.
        for (std::size_t at; (at = text.find("{{base}}")) != std::string::npos;) {
            text.replace(at, 8, service.base());
        }
        return text;
    }
    // A file at this path is served as the manifest. Without one the service gives a manifest of
    // its own, which the first test and the "signed as served" case rely on.
    void ServeManifest(const std::string& file) {
        WriteFile(root.path() / kManifestPath.substr(1), file);
    }
    static std::string Key(const std::string& name) { return ReadFile(TestKey(name)); }

    // Runs the whole check and turns its end into an Outcome. The manifest is handed out only on
    // success; after an exception the caller's optional keeps what it held. Exceptions of other
    // types pass through and fail the test.
    Outcome Check(UpdateState& state, std::optional<ReleaseManifest>* manifest = nullptr) {
        try {
            auto got =
                FetchLatestVersions(source, state, [this] { return FetchDriverRecord(source); });
            if (manifest) {
                *manifest = std::move(got);
            }
            return Outcome::Accepted;
        } catch (const ManifestRefusal&) {
            return Outcome::NotFromMaker;
        } catch (const HttpsError&) {
            return Outcome::Network;
        }
    }

    TempDir root;
    // Declared after root because its initializer uses root.path(). Members are destroyed in
    // reverse order, so the service ends before its directory goes.
    LocalService service{
        {root.path(), TestCertificate("server.pem"), TestCertificate("server.key"), 0}};
    LatestVersionSource source;
};

}  // namespace

TEST_F(ReleaseCheckTest, AManifestSignedAsServedIsReturnedWithTheDocumentsApplied) {
    UpdateState state;
    std::optional<ReleaseManifest> manifest;
    ASSERT_EQ(Check(state, &manifest), Outcome::Accepted);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->serial, 4u);
    EXPECT_EQ(state.UpdateToolVersion, "3.2");
    EXPECT_EQ(state.CP210x_VCP_DriverDirectory, "CP210x");
    // Find gives a null pointer for a name that is not listed, hence the check for an archive with
    // its own entry in the driver record.
    ASSERT_NE(manifest->Find("CP210x.zip"), nullptr);
    // "tool bytes" is 10 bytes long: the size comes from the file that SetUp wrote.
    EXPECT_EQ(manifest->Find("update.zip")->size, 10u);
}

// A program whose own keys do not read trusts nothing, and asks the service for nothing.
TEST_F(ReleaseCheckTest, KeysThatDoNotReadCheckNothing) {
    source.trust.keys.clear();
    source.trust.keysFault = "the release keys built into the updater cannot be read";
    UpdateState state;
    // Called directly, as Check has no Outcome for unreadable keys. The empty request list
    // afterwards shows that the keys are looked at before anything is fetched.
    EXPECT_THROW(FetchLatestVersions(source, state, [this] { return FetchDriverRecord(source); }),
                 ReleaseKeysUnreadable);
    EXPECT_TRUE(service.Requests().empty());
    EXPECT_EQ(state.UpdateToolVersion, "");
}

TEST_F(ReleaseCheckTest, EachFaultEndsAsTheRightKindAndChangesNothing) {
    // Builds a manifest file with one signature per named key, in the order given. The change is
    // made to the catalogue before signing, so the signature holds and only the changed value can
    // cause a refusal.
    const auto signedBy = [this](const std::vector<std::string>& keys,
                                 const std::function<void(ServedCatalogue&)>& change = {}) {
        ServedCatalogue c = Catalogue();
        if (change) {
            change(c);
        }
        std::vector<std::string> pems;
        for (const std::string& k : keys) {
            pems.push_back(Key(k));
        }
        return SignManifest(ServedManifestBody(c), pems);
    };
    const std::string good = signedBy({"release.key"});
    std::string otherFormat = ServedManifestBody(Catalogue());
    // The first " 1\n" ends the format line, so only the format number turns from 1 to 2. Signing
    // comes later, in the case itself.
    otherFormat.replace(otherFormat.find(" 1\n"), 3, " 2\n");
    const struct {
        const char* name;
        std::function<void()> arrange;
        Outcome outcome;
    } cases[] = {
        {"signed as served", [] {}, Outcome::Accepted},
        {"signed by the second key of the file", [&] { ServeManifest(signedBy({"second.key"})); },
         Outcome::Accepted},
        {"a rotation: two signatures, the first by a key not held",
         [&] {
             // The key not held comes first, so the check must go on to the second signature
             // instead of stopping at the first.
             ServeManifest(signedBy({"other.key", "release.key"}));
         },
         Outcome::Accepted},
        {"the serial installed again", [&] { source.trust.installedSerial = 4; },
         Outcome::Accepted},
        {"expired less than a day ago",
         [&] {
             ServeManifest(signedBy({"release.key"}, [&](ServedCatalogue& c) {
                 // With the 25-hour case below, this pins the tolerance for a late clock between
                 // 23 and 25 hours.
                 c.expires = source.trust.now - 23 * 3600;
             }));
         },
         Outcome::Accepted},
        {"missing", [&] { service.AddFault(kManifestPath, Fault(FaultKind::Status, 404)); },
         Outcome::NotFromMaker},
        {"gone", [&] { service.AddFault(kManifestPath, Fault(FaultKind::Status, 410)); },
         Outcome::NotFromMaker},
        {"signed by another key", [&] { ServeManifest(signedBy({"other.key"})); },
         Outcome::NotFromMaker},
        {"truncated", [&] { ServeManifest(good.substr(0, good.size() - 30)); },
         Outcome::NotFromMaker},
        {"expired more than a day ago",
         [&] {
             ServeManifest(signedBy({"release.key"}, [&](ServedCatalogue& c) {
                 c.expires = source.trust.now - 25 * 3600;
             }));
         },
         Outcome::NotFromMaker},
        {"of another format version",
         [&] { ServeManifest(SignManifest(otherFormat, {Key("release.key")})); },
         Outcome::NotFromMaker},
        {"of the other platform",
         [&] {
             ServeManifest(signedBy({"release.key"}, [](ServedCatalogue& c) { c.windows = true; }));
         },
         Outcome::NotFromMaker},
        {"an older serial than the one installed", [&] { source.trust.installedSerial = 5; },
         Outcome::NotFromMaker},
        {"below the lowest serial on a fresh install",
         [&] {
             // No installed serial means a fresh install, which leaves only the minimum: 4 is
             // below 5.
             source.trust.installedSerial.reset();
             source.trust.minSerial = 5;
         },
         Outcome::NotFromMaker},
        {"an archive's version that the document does not give",
         [&] {
             // Parsing and writing the body again allows one archive to be altered alone:
             // update.zip says 3.1 while the document says 3.2. The signature is valid, so the
             // comparison with the document must catch it.
             ReleaseManifest m = ParseManifestBody(ServedManifestBody(Catalogue()));
             for (ManifestArchive& a : m.archives) {
                 a.version = a.name == "update.zip" ? "3.1" : a.version;
             }
             ServeManifest(SignManifest(ManifestBody(m), {Key("release.key")}));
         },
         Outcome::NotFromMaker},
        {"the version document changed after signing",
         [&] {
             ServeManifest(good);
             WriteFile(root.path() / kVersionPath.substr(1),
                       R"({"UpdateToolVersion":"3.3"})" + kDocument.substr(1));
         },
         Outcome::Network},
        {"the driver record changed after signing",
         [&] {
             // The manifest still holds the digest of the old record. One added space leaves the
             // JSON's meaning as it was, but the digest covers bytes.
             ServeManifest(good);
             WriteFile(root.path() / kDriverPath.substr(1), kDriver + " ");
         },
         Outcome::Network},
        {"the manifest request fails otherwise",
         [&] { service.AddFault(kManifestPath, Fault(FaultKind::Status, 500)); }, Outcome::Network},
        {"the manifest longer than its cap",
         [&] { ServeManifest(std::string(kMaxManifestSize + 1, 'x')); }, Outcome::Network},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.ClearFaults();
        WriteFile(root.path() / kVersionPath.substr(1), kDocument);
        WriteFile(root.path() / kDriverPath.substr(1), kDriver);
        // Removing a file that is not there is no error, so the cases that serve no file of their
        // own need no special handling.
        std::filesystem::remove(root.path() / kManifestPath.substr(1));
        // Must run before arrange, which changes source.trust and reads its time; the other way
        // round, the case's changes would be lost.
        SetUp();
        c.arrange();
        UpdateState state;
        // A marker that a successful check overwrites. If a failing check applied a document
        // before it had finished, the marker would be gone.
        state.UpdateToolVersion = "before";
        EXPECT_EQ(Check(state), c.outcome);
        if (c.outcome != Outcome::Accepted) {
            EXPECT_EQ(state.UpdateToolVersion, "before");
            EXPECT_EQ(state.CP210x_VCP_DriverVersion, "");
        }
    }
}

TEST_F(ReleaseCheckTest, WithoutADriverRecordTheManifestsDriverHashIsNotUsed) {
    // The manifest still lists a digest for the driver record, but a 404 for the record does not
    // fail the check: the tool's version is applied and the driver fields stay empty.
    service.AddFault(kDriverPath, Fault(FaultKind::Status, 404));
    UpdateState state;
    EXPECT_EQ(Check(state), Outcome::Accepted);
    EXPECT_EQ(state.UpdateToolVersion, "3.2");
    EXPECT_EQ(state.CP210x_VCP_DriverDirectory, "");
}
