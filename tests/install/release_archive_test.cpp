// The install stage holds every archive to the verified release manifest before anything moves,
// and keeps the release serial with the install it came with.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "faulty_disk.h"
#include "install_lock.h"
#include "install_names.h"
#include "install_stage.h"
#include "old_installation.h"
#include "release_serial.h"
#include "sha256.h"
#include "temp_dir.h"
#include "text_file.h"
#include "tree_snapshot.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The manifest follows this order, and the cases below count on it: intermediate.zip is the third
// entry and files.zip the last.
const char* const kArchives[] = {"CP210x_VCP_Mac.zip", "update.zip", "intermediate.zip",
                                 "files.zip"};

// Each archive carries the release in an entry's name or bytes, so the archives of "3.1" and "3.2"
// have different digests.
void WriteRelease(const fs::path& folder, const std::string& release) {
    WriteZip(folder / "CP210x_VCP_Mac.zip", {{"CP210x_VCP_Mac/version.txt", release + "\n"}});
    WriteZip(folder / "update.zip", {{"DemoUpgrade-" + release + ".app/Contents/MacOS/t", "t"}});
    WriteZip(folder / "intermediate.zip", {{"intermediate/part.bin", "part " + release}});
    WriteZip(folder / "files.zip", {{"files/OTA_Device_Table", "table " + release}});
}

// Starts every test from an old installation with serial 3 and a staged release with serial 9,
// whose manifest is computed from the staged bytes. Untouched, it installs; a test then breaks one
// thing.
class ReleaseArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteOldInstallation(install);
        WriteFile(install / kReleaseSerialName, InstalledSerialText(3));
        WriteRelease(staging, "3.2");
        manifest.serial = 9;
        for (const char* name : kArchives) {
            const std::string bytes = ReadFile(staging / name);
            manifest.archives.push_back({name, bytes.size(), Sha256Hex(bytes), ""});
        }
    }

    // Copies the manifest when called, so a test must make its changes to it before this.
    StageSettings Settings() const {
        StageSettings s{install, "Windows", "CP210x_VCP_Mac", 0ms};
        s.manifest = manifest;
        return s;
    }

    // The stage runs only under the install lock.
    std::unique_ptr<InstallLock> Lock() const {
        std::unique_ptr<InstallLock> lock = InstallLock::TryTake(install);
        EXPECT_TRUE(lock);
        return lock;
    }

    // The installation without the staging directory, so that a comparison before and after a run
    // looks only at what is installed.
    std::map<std::string, std::string> Installation() const {
        auto tree = Snapshot(install);
        for (auto it = tree.begin(); it != tree.end();) {
            it = it->first.rfind(kStagingName, 0) == 0 ? tree.erase(it) : std::next(it);
        }
        return tree;
    }

    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order of their declaration.
    TempDir tmp;
    fs::path install = tmp.path() / "nV420Updater";
    fs::path staging = install / kStagingName;
    ReleaseManifest manifest;
};

}  // namespace

TEST_F(ReleaseArchiveTest, TheSignedArchivesInstallWithTheirSerial) {
    // The temporary lock lives until the end of the full statement, and so is held for the whole
    // run.
    InstallStage(Settings()).Run(*Lock(), UpdatePlan::Full, true);
    EXPECT_EQ(ReadFile(install / "files/OTA_Device_Table"), "table 3.2");
    EXPECT_EQ(ReadInstalledSerial(install), 9u);
}

// Each case arranges one mismatch, then expects a failure whose message contains `named` and an
// installation equal to the one before the run.
TEST_F(ReleaseArchiveTest, AnArchiveThatIsNotTheSignedOneChangesNothing) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        UpdatePlan plan;
        bool downloaded;
        const char* named;
    } cases[] = {
        {"an archive changed with its size kept",
         [&] {
             std::string bytes = ReadFile(staging / "files.zip");
             // The search works on the raw archive, so the fixture must store the entry's text
             // uncompressed; the ASSERT stops the change if it is not found.
             const std::size_t at = bytes.find("table 3.2");
             ASSERT_NE(at, std::string::npos);
             // One letter for another keeps the size as the manifest has it, so only the digest
             // can tell.
             bytes[at] = 'T';
             WriteFile(staging / "files.zip", bytes);
         },
         UpdatePlan::Full, true, "files.zip"},
        {"an archive of an older release under the new document",
         [&] {
             TempDir old;
             WriteRelease(old.path(), "3.1");
             WriteFile(staging / "update.zip", ReadFile(old.path() / "update.zip"));
         },
         UpdatePlan::Full, true, "update.zip"},
        {"an archive the manifest does not name",
         [&] {
             manifest.archives.erase(manifest.archives.begin() + 2);  // intermediate.zip
         },
         UpdatePlan::Full, true, "intermediate.zip"},
        {"a digest that differs in its last hex digit only",
         [&] {
             std::string& digest = manifest.archives.back().sha256;  // files.zip
             // Any last digit but '0' becomes '0', and '0' becomes '1', so the digest always
             // changes and stays valid hex.
             digest.back() = digest.back() == '0' ? '1' : '0';
         },
         UpdatePlan::Full, true, "files.zip"},
        // Another copy installed a newer release since this one's check.
        {"a release older than the one installed",
         [&] { WriteFile(install / kReleaseSerialName, InstalledSerialText(10)); },
         UpdatePlan::Full, true, "older than 10"},
        {"a longer archive",
         [&] { WriteFile(staging / "files.zip", ReadFile(staging / "files.zip") + "x"); },
         UpdatePlan::Full, true, "files.zip"},
        {"an archive an earlier run left at the top",
         [&] {
             // With the staging directory gone, the archives at the top are the only ones left for
             // a run that downloaded nothing.
             fs::remove_all(staging);
             TempDir old;
             WriteRelease(old.path(), "3.1");
             WriteFile(install / "files.zip", ReadFile(old.path() / "files.zip"));
             // The tool's archive that unzip left at the top is unpacked again too, and is the
             // signed one here.
             const std::string tool = ReadFile(install / "update.zip");
             for (ManifestArchive& a : manifest.archives) {
                 if (a.name == "update.zip") {
                     // Makes the manifest fit the update.zip already at the top, which leaves
                     // files.zip as the one that does not match.
                     a = {a.name, tool.size(), Sha256Hex(tool), ""};
                 }
             }
         },
         UpdatePlan::Empty, false, "files.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(install);
        // SetUp appends to the manifest, so without this the entries of the case before would stay
        // in it.
        manifest = {};
        SetUp();
        c.arrange();
        // Taken after arrange, so what the case itself changed at the top counts as the starting
        // state.
        const auto before = Installation();
        try {
            InstallStage(Settings()).Run(*Lock(), c.plan, c.downloaded);
            ADD_FAILURE() << "installed";
        } catch (const InstallFailure& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
        EXPECT_EQ(Installation(), before);
    }
}

TEST_F(ReleaseArchiveTest, AFailedCommitKeepsTheOldSerial) {
    const auto before = Installation();
    // The last write of the journal, the one that says "committed", fails.
    FaultyDisk disk;
    std::size_t journalWrites = 0;
    disk.FailWhen([&](const std::string& call, const fs::path& path) {
        // The counter stands last in the condition, so it rises only for a Replace of that journal
        // name: the first passes and the second fails.
        return call == "Replace" && path.filename() == kNextJournalName && ++journalWrites == 2;
    });
    EXPECT_THROW(InstallStage(Settings(), disk).Run(*Lock(), UpdatePlan::Full, true),
                 InstallFailure);
    EXPECT_EQ(ReadInstalledSerial(install), 3u);
    EXPECT_EQ(Installation(), before);
}

TEST(ReleaseSerial, ReadsOnlyWhatTheStageWrites) {
    TempDir dir;
    // No file at all is a valid state with no serial, unlike the damaged files below, which throw.
    EXPECT_EQ(ReadInstalledSerial(dir.path()), std::nullopt);
    // Among them are a missing newline, a leading zero, a sign, a second newline, a trailing space
    // and a number too large for 64 bits.
    for (const char* damaged :
         {"", "7", "07\n", "-7\n", "7\n\n", "7 \n", "x\n", "99999999999999999999999\n"}) {
        WriteFile(dir.path() / kReleaseSerialName, damaged);
        EXPECT_THROW(ReadInstalledSerial(dir.path()), TextFileError) << damaged;
    }
    // The largest 64-bit value, 2^64 - 1, must survive writing and reading, so the overflow check
    // may not reject the limit itself.
    WriteFile(dir.path() / kReleaseSerialName, InstalledSerialText(18446744073709551615ull));
    EXPECT_EQ(ReadInstalledSerial(dir.path()), 18446744073709551615ull);
}
