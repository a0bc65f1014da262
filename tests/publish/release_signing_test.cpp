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
    // A forgotten --key: what was given only makes sense for a signed release.
    PublishOptions unsignedWithSerial = Signed({}, 6);
    PublishOptions unsignedAfterSigned = withPrevious(6);
    unsignedAfterSigned.signing.keys.clear();
    unsignedAfterSigned.signing.serial = 0;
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
        {"a serial without a key", unsignedWithSerial},
        {"a signed previous tree without a key", unsignedAfterSigned},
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
    again.retire = {PublicHalf(Key("release.key")).id};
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

TEST_F(ReleaseSigningTest, AKeyThatSignedTheReplacedTreeSignsAgainUnlessRetiredByName) {
    PublishAs("first", Signed({Key("second.key")}, 1));
    const std::string release = PublicHalf(Key("release.key")).id;
    const std::string second = PublicHalf(Key("second.key")).id;
    const struct {
        const char* name;
        std::vector<std::string> keys;
        std::vector<std::string> retire;
        bool allowed;
    } cases[] = {
        {"the same key", {"second.key"}, {}, true},
        {"a key added", {"second.key", "release.key"}, {}, true},
        {"the signing key replaced", {"release.key"}, {}, false},
        {"the replaced key retired by name", {"release.key"}, {second}, true},
        {"a retired key that still signs", {"second.key"}, {second}, false},
        {"a retired key that never signed", {"release.key"}, {second, "0123456789abcdef"}, false},
    };
    std::uint64_t serial = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> keys;
        for (const std::string& k : c.keys) {
            keys.push_back(Key(k));
        }
        for (const bool resign : {false, true}) {
            SCOPED_TRACE(resign ? "re-signed" : "published with --previous");
            // Each case starts from a copy of the tree signed by the second key alone.
            const fs::path tree = Out("tree");
            fs::remove_all(tree);
            fs::remove_all(Out("next"));
            fs::copy(Out("first"), tree, fs::copy_options::recursive);
            const fs::path sig = tree / (kApi + "nv420ToolVersion.sig");
            const std::string before = ReadFile(sig);
            PublishOptions options = Signed(keys, ++serial);
            options.signing.retire = c.retire;
            std::string summary;
            try {
                if (resign) {
                    summary = Resign(tree, options.signing);
                } else {
                    options.signing.previous = tree;
                    summary = PublishAs("next", options);
                }
                EXPECT_TRUE(c.allowed) << summary;
            } catch (const PublishRefusal& e) {
                EXPECT_FALSE(c.allowed) << e.what();
                EXPECT_EQ(ReadFile(sig), before);
                EXPECT_FALSE(fs::exists(Out("next")));
                continue;
            }
            // The summary names every key that signs by its id, and the one retired.
            for (const std::string& k : c.keys) {
                EXPECT_NE(summary.find(PublicHalf(Key(k)).id), std::string::npos) << summary;
            }
            if (!c.retire.empty()) {
                EXPECT_NE(summary.find("retired key " + second), std::string::npos) << summary;
            }
        }
    }
    EXPECT_NE(release, second);
}

TEST(SigningKeyFileTest, AWrongKeyFileIsNamedWithTheFix) {
    TempDir dir;
    const fs::path pub = dir.path() / "release.pub";
    WriteFile(pub, Key("release.pub"));
    const fs::path text = dir.path() / "notes.txt";
    WriteFile(text, "not a key\n");
    const fs::path certificate = dir.path() / "server.pem";
    WriteFile(certificate, ReadFile(TestCertificate("server.pem")));
    // A private key, but not of the kind that signs releases.
    const fs::path ecKey = dir.path() / "server.key";
    WriteFile(ecKey, ReadFile(TestCertificate("server.key")));
    const fs::path missing = dir.path() / "nowhere.key";
    for (const fs::path& file : {pub, text, certificate, ecKey, missing}) {
        SCOPED_TRACE(file.u8string());
        try {
            ReadSigningKey(file);
            ADD_FAILURE() << "accepted";
        } catch (const PublishRefusal& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(file.u8string() + ": ", 0), 0u) << what;
            EXPECT_NE(what.find("give the private release key"), std::string::npos) << what;
        }
    }
    EXPECT_EQ(ReadSigningKey(TestKey("release.key")), Key("release.key"));
}
