// The install stage against what only POSIX systems have here: unzip's exit status and links
// in the install directory.
#include <gtest/gtest.h>

#include "download_worker.h"
#include "faulty_disk.h"
#include "install_lock.h"
#include "install_names.h"
#include "install_stage.h"
#include "recording_events.h"
#include "small_installation.h"
#include "stand_in_unzip.h"
#include "temp_dir.h"
#include "tree_snapshot.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// unzip's word counts: 0 and 1 (warnings only) go on, anything else undoes the install.
TEST(InstallStage, UnzipThatFailsUndoesTheInstall) {
    const struct {
        const char* name;
        const char* script;  // the test run (-tq) passes; the unpacking answers as here
        bool installed;
    } cases[] = {
        {"exit status 0", "exec /usr/bin/unzip \"$@\"\n", true},
        {"exit status 1, warnings", "/usr/bin/unzip \"$@\"; exit 1\n", true},
        {"exit status 2 after unpacking part",
         "[ \"$1\" = -tq ] && exit 0\n/usr/bin/unzip \"$@\"; exit 2\n", false},
        {"killed", "[ \"$1\" = -tq ] && exit 0\nkill -9 $$\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path install = tmp.path() / "install";
        WriteSmallInstallation(install);
        WriteZip(install / kStagingName / "update.zip",
                 {{"DemoUpgrade-3.2.app/Contents/MacOS/tool", "new tool"}});
        WriteZip(install / kStagingName / "CP210x_VCP_Mac.zip",
                 {{"CP210x_VCP_Mac/version.txt", "6.1\n"}});
        WriteZip(install / kStagingName / "intermediate.zip", {{"intermediate/part.bin", "new"}});
        WriteZip(install / kStagingName / "files.zip", {{"files/OTA_Device_Table", "new"}});
        const Tree before = InstallTree(install);
        const StandInUnzip unzip(c.script);
        bool failed = false;
        try {
            const std::unique_ptr<InstallLock> lock = InstallLock::TryTake(install);
            InstallStage({install, "Linux", "CP210x_VCP_Mac", 0ms})
                .Run(*lock, UpdatePlan::Full, true);
        } catch (const InstallFailure& e) {
            failed = true;
            EXPECT_NE(std::string(e.what()).find("unzip"), std::string::npos) << e.what();
        }
        EXPECT_EQ(failed, !c.installed);
        if (c.installed) {
            EXPECT_TRUE(
                fs::exists(install / "DemoUpgrade-3.2.app" / "Contents" / "MacOS" / "tool"));
            EXPECT_FALSE(fs::exists(install / "DemoUpgrade-3.1.app"));
        } else {
            EXPECT_EQ(InstallTree(install), before);
        }
    }
}

// The real road of a link where a folder of the install directory belongs: the disk removes the
// link, at the top and below it, and what it leads to stays.
TEST(PosixDisk, RemovesLinksAsLinksAndLeavesWhatTheyLeadTo) {
    const TempDir tmp;
    const fs::path elsewhere = tmp.path() / "Documents";
    WriteFile(elsewhere / "report.docx", "a user's file");
    const fs::path staging = tmp.path() / "install" / "tempFiles";
    fs::create_directories(staging.parent_path());
    fs::create_directory_symlink(elsewhere, staging);
    SystemDisk().RemoveAll(staging);
    EXPECT_EQ(SystemDisk().Type(staging), fs::file_type::not_found);

    fs::create_directories(staging);
    fs::create_directory_symlink(elsewhere, staging / "inner");
    SystemDisk().RemoveAll(staging);
    EXPECT_EQ(SystemDisk().Type(staging), fs::file_type::not_found);
    EXPECT_EQ(ReadFile(elsewhere / "report.docx"), "a user's file");
}
