// The release manifests a publication signs: what they bind, the serial that must grow, the keys
// of a rotation, and signing a published tree again before it expires.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "publish.h"
#include "publish_refusal.h"
#include "release_check.h"
#include "release_fixture.h"
#include "release_signature.h"
#include "sha256.h"
#include "temp_dir.h"
#include "test_certs.h"

namespace fs = std::filesystem;

namespace {

const std::string kApi = "www/nv420test/appApi/get/";

std::string Key(const std::string& name) {
    return ReadFile(TestKey(name));
}

ReleaseManifest Read(const fs::path& out, const std::string& document,
                     const std::string& publicKey) {
    const std::string file = ReadFile(out / (kApi + document + ".sig"));
    return ParseManifestBody(VerifiedManifestBody(file, ReadReleaseKeys(Key(publicKey))));
}

PublishOptions Signed(std::vector<std::string> keys, std::uint64_t serial) {
    PublishOptions options;
    options.signing.keys = std::move(keys);
    options.signing.serial = serial;
    options.signing.now = 1800000000;
    return options;
}

class ReleaseSigningTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteRelease(dir.path() / "release"); }
    fs::path Out(const std::string& name) const { return dir.path() / name; }
    std::string PublishAs(const std::string& name, const PublishOptions& options) {
        return Publish(dir.path() / "release", Out(name), options);
    }

    TempDir dir;
};

}  // namespace

TEST_F(ReleaseSigningTest, EachPlatformsManifestBindsItsDocumentsAndArchivesAsServed) {
    PublishAs("out", Signed({Key("release.key")}, 12));
    const fs::path out = Out("out");
    for (const auto& [document, platform, driverFile, driver] :
         {std::tuple{"nv420ToolVersion", kManifestWindows, "windows.json", kWindowsDriver},
          std::tuple{"nv420ToolMacVersion", kManifestMac, "macos.json", kMacDriver}}) {
        SCOPED_TRACE(document);
        const ReleaseManifest m = Read(out, document, "release.pub");
        EXPECT_EQ(m.platform, platform);
        EXPECT_EQ(m.serial, 12u);
        EXPECT_EQ(m.expires, 1800000000 + 90 * 24 * 3600);
        EXPECT_EQ(m.versionDocumentSha256, Sha256Hex(ReadFile(out / (kApi + document))));
        EXPECT_EQ(m.driverRecordSha256, Sha256Hex(ReadFile(out / "www/drivers" / driverFile)));
        ASSERT_EQ(m.archives.size(), 4u);
        const std::string driverArchive = std::string(driver) + ".zip";
        for (const ManifestArchive& a : m.archives) {
            // The archive as the web server serves it, found by its own hash.
            bool found = false;
            for (const auto& e : fs::recursive_directory_iterator(out / "www/downloads")) {
                if (e.is_regular_file() && e.path().filename() == a.name &&
                    Sha256Hex(ReadFile(e.path())) == a.sha256) {
                    found = fs::file_size(e.path()) == a.size;
                }
            }
            EXPECT_TRUE(found) << a.name;
        }
        EXPECT_EQ(m.Find("update.zip")->version, "1.1");
        EXPECT_EQ(m.Find("files.zip")->version, "2050");
        EXPECT_EQ(m.Find("intermediate.zip")->version, "2050");
        ASSERT_NE(m.Find(driverArchive), nullptr);
        EXPECT_EQ(m.Find(driverArchive)->version, "6.1.0");
    }
    const std::string nginx = ReadFile(out / "nginx-server.conf");
    EXPECT_NE(nginx.find("location = /nv420test/appApi/get/nv420ToolVersion.sig {"),
              std::string::npos);
    EXPECT_NE(nginx.find("location = /nv420test/appApi/get/nv420ToolMacVersion.sig {"),
              std::string::npos);
}

TEST_F(ReleaseSigningTest, ARotationSignsWithBothKeysSoEitherUpdaterAccepts) {
    PublishAs("out", Signed({Key("release.key"), Key("other.key")}, 3));
    EXPECT_EQ(Read(Out("out"), "nv420ToolVersion", "release.pub").serial, 3u);
    EXPECT_EQ(Read(Out("out"), "nv420ToolVersion", "other.pub").serial, 3u);
    EXPECT_THROW(Read(Out("out"), "nv420ToolVersion", "second.pub"), ManifestRefusal);
}

TEST_F(ReleaseSigningTest, WithoutAKeyNothingIsSignedAndTheSummarySaysSo) {
    const std::string summary = PublishAs("out", {});
    EXPECT_FALSE(fs::exists(Out("out") / (kApi + "nv420ToolVersion.sig")));
    EXPECT_NE(summary.find("unsigned"), std::string::npos) << summary;
}

TEST_F(ReleaseSigningTest, RefusesWhatCouldNotBeSignedAsAReleaseAndWritesNothing) {
    PublishAs("first", Signed({Key("release.key")}, 5));
    const auto withPrevious = [&](std::uint64_t serial) {
        PublishOptions o = Signed({Key("release.key")}, serial);
        o.signing.previous = Out("first");
        return o;
    };
    PublishOptions noSerial = Signed({Key("release.key")}, 0);
    PublishOptions noDays = Signed({Key("release.key")}, 6);
    noDays.signing.expiresDays = 0;
    PublishOptions publicKey = Signed({Key("release.pub")}, 6);
    PublishOptions missingPrevious = withPrevious(6);
    missingPrevious.signing.previous = Out("nowhere");
    const struct {
        const char* name;
        PublishOptions options;
    } cases[] = {
        {"the previous serial again", withPrevious(5)},
        {"a serial below the previous one", withPrevious(4)},
        {"no serial", noSerial},
        {"an expiry of no days", noDays},
        {"a public key to sign with", publicKey},
        {"a previous tree that is not there", missingPrevious},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_ANY_THROW(PublishAs("second", c.options));
        EXPECT_FALSE(fs::exists(Out("second")));
    }
    PublishAs("second", withPrevious(6));
    EXPECT_EQ(Read(Out("second"), "nv420ToolMacVersion", "release.pub").serial, 6u);
}

TEST_F(ReleaseSigningTest, ReSigningGivesTheSameStatementsANewSerialAndExpiry) {
    PublishAs("out", Signed({Key("release.key")}, 7));
    const ReleaseManifest before = Read(Out("out"), "nv420ToolVersion", "release.pub");
    SigningOptions again;
    again.keys = {Key("second.key")};
    again.expiresDays = 30;
    again.now = 1810000000;
    Resign(Out("out"), again);
    const ReleaseManifest after = Read(Out("out"), "nv420ToolVersion", "second.pub");
    EXPECT_EQ(after.serial, 8u);
    EXPECT_EQ(after.expires, 1810000000 + 30 * 24 * 3600);
    EXPECT_EQ(after.versionDocumentSha256, before.versionDocumentSha256);
    EXPECT_EQ(after.archives, before.archives);
    // The old signature is gone with the old manifest.
    EXPECT_THROW(Read(Out("out"), "nv420ToolVersion", "release.pub"), ManifestRefusal);

    again.serial = 8;
    EXPECT_THROW(Resign(Out("out"), again), PublishRefusal);
    again.keys.clear();
    EXPECT_THROW(Resign(Out("out"), again), PublishRefusal);
}
