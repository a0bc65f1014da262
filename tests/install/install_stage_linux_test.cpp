// The install stage against what Linux gives the tests: a real full disk on a small tmpfs and a
// folder on one mounted read-only (both need root, as CI has), the order of the real calls under
// strace, and an unzip that outlives its copy, watched through /proc.
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "download_worker.h"
#include "environment_variable.h"
#include "faulty_disk.h"
#include "install_lock.h"
#include "install_names.h"
#include "install_recovery.h"
#include "install_stage.h"
#include "recording_events.h"
#include "small_installation.h"
#include "stand_in_unzip.h"
#include "temp_dir.h"
#include "time_scale.h"
#include "tree_snapshot.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A tmpfs mounted on the new folder `dir` with the mount options `options`, detached when it
// goes; error() is the mount's errno when it could not be mounted, else 0.
class Tmpfs {
  public:
    Tmpfs(fs::path dir, const char* options) : m_dir(std::move(dir)) {
        fs::create_directories(m_dir);
        if (::mount("tmpfs", m_dir.c_str(), "tmpfs", 0, options) != 0) {
            m_error = errno;
        }
    }
    ~Tmpfs() {
        if (m_error == 0) {
            ::umount2(m_dir.c_str(), MNT_DETACH);
        }
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    int error() const { return m_error; }

  private:
    fs::path m_dir;
    int m_error = 0;
};

}  // namespace

// A real full disk: a tmpfs of 2 MiB whose old installation and staged archive fit, but not
// what the archive unpacks to. Needs root, as CI has.
TEST(InstallStage, ARealFullDiskLeavesTheOldInstallationByteForByte) {
    TempDir tmp;
    const fs::path mountPoint = tmp.path() / "small";
    const Tmpfs small(mountPoint, "size=2m");
    if (small.error() != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(small.error())
                     << "); the injected full disk is tested all the same";
    }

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
    const Tmpfs readonly(mountPoint, "size=1m");
    if (readonly.error() != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(readonly.error()) << ")";
    }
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

namespace {

constexpr char kRoadDirVariable[] = "UPDATER_TEST_STAGE_ROAD_DIR";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

bool Has(const std::string& line, const std::string& part) {
    return line.find(part) != std::string::npos;
}

}  // namespace

// The files unzip writes are no calls of the stage's disk, so no model of it sees them: on a real
// file system, the one syncfs() must come after unzip has ended and before the journal says
// "committed". strace shows the order of the real calls, unzip's process included.
TEST(InstallStage, OneSyncfsAfterUnzipPutsTheInstallOnTheDeviceBeforeTheCommit) {
    TempDir tmp;
    if (std::system(("strace -f -qq -o " + (tmp.path() / "probe").string() + " true").c_str()) !=
        0) {
        GTEST_SKIP()
            << "strace cannot trace here; the power-cut model covers the stage's own files";
    }
    const fs::path install = tmp.path() / "install";
    WriteSmallInstallation(install);
    WriteZip(install / kStagingName / "update.zip",
             {{"DemoUpgrade-3.2.app/Contents/MacOS/tool", "new tool"}});
    WriteZip(install / kStagingName / "files.zip", {{"files/OTA_Device_Table", "new table"}});
    WriteZip(install / kStagingName / "intermediate.zip", {{"intermediate/part.bin", "new part"}});
    WriteZip(install / kStagingName / "CP210x_VCP_Mac.zip",
             {{"CP210x_VCP_Mac/version.txt", "6.2"}});
    const fs::path trace = tmp.path() / "trace";
    const std::string command = std::string(kRoadDirVariable) + "='" + install.string() +
                                "' strace -f -q -e trace=syncfs,execve,rename,renameat,renameat2 "
                                "-o '" +
                                trace.string() + "' /proc/" + std::to_string(::getpid()) +
                                "/exe --gtest_also_run_disabled_tests "
                                "--gtest_filter=InstallStageRoad.DISABLED_FullPlan >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_EQ(ReadFile(install / "DemoUpgrade-3.2.app" / "Contents" / "MacOS" / "tool"),
              "new tool");

    // Where unzip's unpacking ended, where the syncs came, where the journal was replaced.
    const std::vector<std::string> lines = Lines(ReadFile(trace));
    std::string unzipPid;
    std::size_t unzipEnd = 0;
    std::vector<std::size_t> syncs;
    std::size_t committed = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string pid = line.substr(0, line.find(' '));
        if (Has(line, "execve(") && Has(line, "\"unzip\"") && !Has(line, "\"-tq\"")) {
            unzipPid = pid;
        } else if (!unzipPid.empty() && pid == unzipPid && Has(line, "+++ exited with")) {
            unzipEnd = i;
        } else if (Has(line, "syncfs(")) {
            syncs.push_back(i);
        } else if (Has(line, "rename") && Has(line, std::string(kNextJournalName) + "\"") &&
                   Has(line, "= 0")) {
            committed = i;  // the last one says "committed"
        }
    }
    ASSERT_NE(unzipEnd, 0u) << "unzip's unpacking not seen";
    ASSERT_EQ(syncs.size(), 1u);
    EXPECT_LT(unzipEnd, syncs.front());
    EXPECT_LT(syncs.front(), committed);
}

extern "C" char** environ;

namespace {

// The state letter of the process `pid` in /proc ('T' stopped), or 0 when there is none.
char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// This process reaps what its children leave when they end: their own children come to it.
class Subreaper {
  public:
    Subreaper() { m_set = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
    ~Subreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    bool set() const { return m_set; }

  private:
    bool m_set = false;
};

}  // namespace

// A copy of the program ends (CANCEL, a kill) while its unzip is still to write everything: a
// second copy must not take the lock and undo the install while unzip goes on, or unzip's files
// would land in the installation put back. unzip, paused by SIGSTOP as the copy ends, holds
// the lock until it has ended; the second copy then undoes the install, and the installation
// is the old one, whole, with no file of unzip's left.
TEST(InstallStage, AnUnzipThatOutlivesItsCopyHoldsTheLockUntilItEnds) {
    const Subreaper subreaper;
    ASSERT_TRUE(subreaper.set());
    TempDir tmp;
    const fs::path install = tmp.path() / "install";
    WriteSmallInstallation(install);
    std::vector<FixtureEntry> tool;
    for (int i = 0; i < 200; ++i) {
        tool.push_back({"DemoUpgrade-3.2.app/Contents/Resources/r" + std::to_string(i), "new"});
    }
    WriteZip(install / kStagingName / "update.zip", tool);
    WriteZip(install / kStagingName / "files.zip", {{"files/OTA_Device_Table", "new table"}});
    WriteZip(install / kStagingName / "intermediate.zip", {{"intermediate/part.bin", "new part"}});
    WriteZip(install / kStagingName / "CP210x_VCP_Mac.zip",
             {{"CP210x_VCP_Mac/version.txt", "6.2"}});
    const Tree before = InstallTree(install);
    const fs::path pidFile = tmp.path() / "unzip.pid";
    // It stops with its archive open, as an unzip stopped halfway has it, and says where it is.
    const std::string pid = "'" + pidFile.string() + "'";
    const StandInUnzip unzip(
        "[ \"$1\" = -tq ] && exec /usr/bin/unzip \"$@\"\n"
        "exec 9< \"$1\"\n"
        "echo $$ > " +
        pid + ".new; mv " + pid + ".new " + pid +
        "\n"
        "kill -STOP $$\n"
        "exec /usr/bin/unzip -q /dev/fd/9\n");

    // The first copy, a process of its own, up to its unzip, which stops.
    SetEnv(kRoadDirVariable, install.string());
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
    std::string filter = "--gtest_filter=InstallStageRoad.DISABLED_FullPlan";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::string program = self;
    char* argv[] = {program.data(), disabled.data(), filter.data(), nullptr};
    pid_t first = 0;
    ASSERT_EQ(::posix_spawn(&first, self.c_str(), nullptr, nullptr, argv, environ), 0);
    UnsetEnv(kRoadDirVariable);
    pid_t unzipPid = 0;
    const auto deadline = std::chrono::steady_clock::now() + Scaled(60s);
    while (unzipPid == 0 || ProcessState(unzipPid) != 'T') {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "unzip never started";
        if (unzipPid == 0 && fs::exists(pidFile)) {
            unzipPid = std::stoi(ReadFile(pidFile));
        }
        std::this_thread::sleep_for(2ms);
    }
    ::kill(first, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);

    EXPECT_FALSE(InstallLock::TryTake(install)) << "the lock went with its copy while unzip lives";
    ::kill(unzipPid, SIGCONT);
    // The second copy: it waits for the lock as page 4 does, then undoes the install at once.
    const std::unique_ptr<InstallLock> second = InstallLock::Take(
        install, [](bool) {}, [] { return false; });
    ASSERT_TRUE(second);
    const Recovery recovery = RecoverInstall(SystemDisk(), install);
    ASSERT_EQ(::waitpid(unzipPid, &status, 0), unzipPid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(recovery, Recovery::RolledBack);
    EXPECT_EQ(InstallTree(install), before);
}

// Run by the tests above, in a process of its own (under strace for the one).
TEST(InstallStageRoad, DISABLED_FullPlan) {
    const char* install = std::getenv(kRoadDirVariable);
    ASSERT_NE(install, nullptr);
    const std::unique_ptr<InstallLock> lock = InstallLock::TryTake(install);
    ASSERT_TRUE(lock);
    InstallStage({install, "Linux", "CP210x_VCP_Mac", 0ms}).Run(*lock, UpdatePlan::Full, true);
}
