// The install stage against what only POSIX systems have here: unzip's exit status, links in
// the install directory, and the order of the real calls under strace.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "download_worker.h"
#include "environment_variable.h"
#include "faulty_disk.h"
#include "install_lock.h"
#include "install_names.h"
#include "install_stage.h"
#include "recording_events.h"
#include "small_installation.h"
#include "temp_dir.h"
#include "tree_snapshot.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A directory of our own at the front of PATH, holding a stand-in "unzip".
class StandInUnzip {
  public:
    explicit StandInUnzip(const std::string& script) : m_saved(std::getenv("PATH")) {
        const fs::path unzip = m_dir.path() / "unzip";
        WriteFile(unzip, "#!/bin/sh\n" + script);
        fs::permissions(unzip, fs::perms::owner_all);
        SetEnv("PATH", m_dir.path().string() + ":" + m_saved);
    }
    ~StandInUnzip() { SetEnv("PATH", m_saved); }

  private:
    TempDir m_dir;
    std::string m_saved;
};

}  // namespace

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

// Run by the test above, in a process of its own under strace.
TEST(InstallStageRoad, DISABLED_FullPlan) {
    const char* install = std::getenv(kRoadDirVariable);
    ASSERT_NE(install, nullptr);
    const std::unique_ptr<InstallLock> lock = InstallLock::TryTake(install);
    ASSERT_TRUE(lock);
    InstallStage({install, "Linux", "CP210x_VCP_Mac", 0ms}).Run(*lock, UpdatePlan::Full, true);
}
