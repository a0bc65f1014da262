// The install stage on file systems that Linux mounts for the test: a real full disk on a small
// tmpfs, and a folder on one mounted read-only. Both need root, as CI has.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "download_worker.h"
#include "faulty_disk.h"
#include "install_lock.h"
#include "install_names.h"
#include "install_stage.h"
#include "recording_events.h"
#include "small_installation.h"
#include "temp_dir.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A real full disk: a tmpfs of 2 MiB whose old installation and staged archive fit, but not
// what the archive unpacks to. Needs root, as CI has.
TEST(InstallStage, ARealFullDiskLeavesTheOldInstallationByteForByte) {
    TempDir tmp;
    const fs::path mountPoint = tmp.path() / "small";
    fs::create_directories(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=2m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                     << "); the injected full disk is tested all the same";
    }
    struct Unmount {
        fs::path dir;
        ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    const fs::path install = mountPoint / "nV420Updater";
    WriteSmallInstallation(install);
    WriteFile(install / "files" / "firmware.bin", std::string(300 * 1024, 'o'));
    // 3 MiB of one byte deflate to a few KiB.
    WriteZip(install / kStagingName / "intermediate.zip", {{"intermediate/part.bin", "new"}});
    WriteZip(install / kStagingName / "files.zip",
             {{"files/OTA_Device_Table", "new table"},
              {"files/firmware.bin", std::string(3 << 20, 'n')}});
    const Tree before = InstallTree(install);

    // The check of the free space sees it coming.
    const std::unique_ptr<InstallLock> lock = InstallLock::TryTake(install);
    try {
        InstallStage({install, "Linux", "CP210x_VCP_Mac", 0ms})
            .Run(*lock, UpdatePlan::Package, true);
        ADD_FAILURE() << "installed on a full disk";
    } catch (const InstallFailure& e) {
        EXPECT_NE(std::string(e.what()).find("no space left"), std::string::npos) << e.what();
    }
    EXPECT_EQ(InstallTree(install), before);

    // Told there is room, the stage meets the real ENOSPC half-way through the unpacking.
    FaultyDisk roomy;
    roomy.SetAvailable(1ull << 40);
    try {
        InstallStage({install, "Linux", "CP210x_VCP_Mac", 0ms}, roomy)
            .Run(*lock, UpdatePlan::Package, true);
        ADD_FAILURE() << "installed on a full disk";
    } catch (const InstallFailure& e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(InstallTree(install), before);
}

// A real folder this program may not write in: the install directory on a file system mounted
// read-only. The lock is taken (it needs no write access here), and the staging directory that
// cannot be made is this computer's fault, naming the folder, with nothing changed.
TEST(DownloadWorker, AnInstallFolderThatCannotBeWrittenIsALocalFaultNamingIt) {
    TempDir tmp;
    const fs::path mountPoint = tmp.path() / "readonly";
    fs::create_directories(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
    }
    struct Unmount {
        fs::path dir;
        ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    const fs::path install = mountPoint / "nV420Updater";
    WriteSmallInstallation(install);
    ASSERT_EQ(::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    const Tree before = InstallTree(install);
    UpdateState state;
    state.UpdateToolVersion = "3.2";
    auto events = std::make_shared<RecordingEvents>();
    DownloadWorker::Start({state, "Linux", install, {}, 0ms}, events);
    ASSERT_TRUE(events->WaitForEnd());
    EXPECT_EQ(events->Calls(), std::vector<std::string>{"localFailure"});
    EXPECT_EQ(events->Kind(), LocalFault::FolderNotWritable) << events->Cause();
    EXPECT_NE(events->Cause().find(install.u8string()), std::string::npos) << events->Cause();
    EXPECT_EQ(InstallTree(install), before);
}
