// The tool archive that unzip leaves at the top, met again by a later driver-only install of a
// signed release: unpacked again when it is the manifest's or the one the last install
// recorded, removed and never unpacked otherwise, and in no case a reason to refuse the update.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "install_lock.h"
#include "install_names.h"
#include "install_stage.h"
#include "release_archive.h"
#include "sha256.h"
#include "temp_dir.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Serves both as the entry name inside update.zip and as the path under the install directory
// where unzipping puts it.
const char kTool[] = "DemoUpgrade-3.2.app/Contents/MacOS/tool";

// Sign fills the manifest and Stage hands a copy of it to the install, so an archive has to be
// signed before the Stage call that should know it.
class LeftoverToolTest : public ::testing::Test {
  protected:
    // Runs a full install of four signed archives, which leaves update.zip at the top of the
    // install directory and a record of its digest. The test below also calls it by hand to start
    // each case afresh.
    void SetUp() override {
        WriteZip(staging / "update.zip", {{kTool, "tool as installed"}});
        Sign(staging / "update.zip");
        WriteZip(staging / "CP210x_VCP_Mac.zip", {{"CP210x_VCP_Mac/version.txt", "6.0\n"}});
        Sign(staging / "CP210x_VCP_Mac.zip");
        WriteZip(staging / "intermediate.zip", {{"intermediate/part.bin", "part"}});
        Sign(staging / "intermediate.zip");
        WriteZip(staging / "files.zip", {{"files/OTA_Device_Table", "table"}});
        Sign(staging / "files.zip");
        Stage(UpdatePlan::Full);
        installedTool = ReadFile(install / "update.zip");
    }

    // The manifest's entry for `file`, as the release being installed signs it.
    void Sign(const fs::path& file, const std::string& as = "") {
        const std::string name = as.empty() ? file.filename().string() : as;
        const std::string bytes = ReadFile(file);
        // An earlier entry of the same name goes first, so signing update.zip twice leaves only
        // the second digest and size.
        for (auto it = manifest.archives.begin(); it != manifest.archives.end();) {
            it = it->name == name ? manifest.archives.erase(it) : std::next(it);
        }
        manifest.archives.push_back({name, bytes.size(), Sha256Hex(bytes), ""});
    }

    void Stage(UpdatePlan plan) {
        StageSettings settings{install, "Linux", "CP210x_VCP_Mac", 0ms};
        settings.manifest = manifest;
        // The lock is held until Run returns. Without one the assertion leaves Stage before the
        // dereference.
        const std::unique_ptr<InstallLock> lock = InstallLock::TryTake(install);
        ASSERT_TRUE(lock);
        InstallStage(settings).Run(*lock, plan, true);
    }

    // The order matters: install is initialised from tmp, and staging from install.
    TempDir tmp;
    fs::path install = tmp.path() / "nV420Updater";
    fs::path staging = install / kStagingName;
    ReleaseManifest manifest;
    std::string installedTool;
};

}  // namespace

TEST_F(LeftoverToolTest, TheInstallRecordsTheToolItUnzipped) {
    // The newline is part of the record: a bare digest is not accepted as one, as a case below
    // shows.
    EXPECT_EQ(ReadFile(install / kToolDigestName), Sha256Hex(installedTool) + "\n");
    EXPECT_EQ(ReadFile(install / kTool), "tool as installed");
}

TEST_F(LeftoverToolTest, ADriverUpdateUnpacksOnlyAKnownLeftoverAndIsNeverRefusedForIt) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool unpackedAgain;  // else removed
    } cases[] = {
        {"the maker re-signed the tool under the same version",
         [&] {
             // The rebuilt archive stays outside the install; only its digest enters the manifest.
             // The leftover no longer matches the manifest but still matches the record, which is
             // enough.
             TempDir other;
             WriteZip(other.path() / "update.zip", {{kTool, "tool rebuilt"}});
             Sign(other.path() / "update.zip");
         },
         true},
        {"the manifest names the leftover itself", [] {}, true},
        {"the leftover changed, the manifest its own",
         [&] {
             // Manifest and record both still hold the digest of the first tool, so these new
             // bytes match neither.
             WriteZip(install / "update.zip", {{kTool, "tool changed"}});
         },
         false},
        {"the leftover changed, and no record of the install",
         [&] {
             TempDir other;
             WriteZip(other.path() / "update.zip", {{kTool, "tool rebuilt"}});
             Sign(other.path() / "update.zip");
             // The manifest now names the rebuilt tool, and with the record gone nothing vouches
             // for the leftover.
             fs::remove(install / kToolDigestName);
         },
         false},
        {"a record that is not one",
         [&] {
             TempDir other;
             WriteZip(other.path() / "update.zip", {{kTool, "tool rebuilt"}});
             Sign(other.path() / "update.zip");
             // The right digest without its newline: the record does not count, and the manifest
             // names other bytes.
             WriteFile(install / kToolDigestName, Sha256Hex(installedTool));
         },
         false},
        {"a leftover that is not an archive at all",
         [&] { WriteFile(install / "update.zip", "not a zip"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework runs SetUp once per test, not per case, so files and manifest are reset
        // here.
        fs::remove_all(install);
        manifest = {};
        SetUp();
        c.arrange();
        // Read after arrange, which may have replaced the archive.
        const std::string leftover = ReadFile(install / "update.zip");
        // A text that no archive holds: if it survives the install, nothing was unpacked over it.
        WriteFile(install / kTool, "tool as the user runs it");
        WriteZip(staging / "CP210x_VCP_Mac.zip", {{"CP210x_VCP_Mac/version.txt", "6.1\n"}});
        // Replaces the entry for the 6.0 driver that SetUp signed under this name.
        Sign(staging / "CP210x_VCP_Mac.zip");
        ASSERT_NO_THROW(Stage(UpdatePlan::Driver));
        EXPECT_EQ(ReadFile(install / "CP210x_VCP_Mac" / "version.txt"), "6.1\n");
        EXPECT_FALSE(fs::exists(install / kBackupName));
        if (c.unpackedAgain) {
            EXPECT_EQ(ReadFile(install / "update.zip"), leftover);
            // The text comes from the leftover itself, even where the manifest names the rebuilt
            // tool.
            EXPECT_EQ(ReadFile(install / kTool), "tool as installed");
        } else {
            EXPECT_FALSE(fs::exists(install / "update.zip"));
            // Only the archive goes; the tool already unpacked stays as the user had it.
            EXPECT_EQ(ReadFile(install / kTool), "tool as the user runs it");
        }
    }
}
