// What may stand at the install's working names besides what an install put there: at the
// journal's, a FIFO, links, a directory; at the backup's and the staging directory's, a link to a
// folder elsewhere. None is followed or waited on.
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "install_journal.h"
#include "install_lock.h"
#include "install_names.h"
#include "install_recovery.h"
#include "install_stage.h"
#include "temp_dir.h"
#include "time_scale.h"
#include "tree_snapshot.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Tree = std::map<std::string, std::string>;

// An install stopped with "files" in the backup: a journal acted on would bring it back.
void LeaveInterruptedInstall(const fs::path& install) {
    WriteFile(install / "lang.txt", "da\n");
    WriteFile(install / kBackupName / "files" / "OTA_Device_Table", "old table");
}

std::string Installing(std::vector<std::string> moved, std::vector<std::string> created) {
    InstallJournal journal;
    journal.moved = std::move(moved);
    journal.created = std::move(created);
    return FormatJournal(journal);
}

// RecoverInstall's refusal, or "acted on it". A reader blocked on a FIFO is let go by a writer
// once the limit has passed, so that the fault fails the test instead of hanging it.
std::string Recover(const fs::path& install) {
    auto recovery = std::async(std::launch::async, [&install]() -> std::string {
        try {
            RecoverInstall(SystemDisk(), install);
            return "acted on it";
        } catch (const UntrustedJournal& e) {
            return e.what();
        } catch (const std::exception& e) {
            return std::string("failed: ") + e.what();
        }
    });
    if (recovery.wait_for(Scaled(20s)) != std::future_status::ready) {
        const int fd = ::open((install / kJournalName).c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
        }
        return "waited for a writer: " + recovery.get();
    }
    return recovery.get();
}

}  // namespace

TEST(RecoverInstall, ActsOnlyOnAJournalThatIsASmallFileOfItsOwn) {
    const std::string valid = Installing({"files"}, {"files.zip"});
    const struct {
        const char* name;
        std::function<void(const fs::path& install, const fs::path& elsewhere)> lay;
        const char* why;  // the reason the refusal gives
    } cases[] = {
        {"a FIFO, which no writer ever opens",
         [](const fs::path& install, const fs::path&) {
             ASSERT_EQ(::mkfifo((install / kJournalName).c_str(), 0600), 0);
         },
         "is not a regular file"},
        {"a link to a device that never ends",
         [](const fs::path& install, const fs::path&) {
             fs::create_symlink("/dev/zero", install / kJournalName);
         },
         "is a link"},
        {"a link to another directory's valid journal",
         [&valid](const fs::path& install, const fs::path& elsewhere) {
             WriteFile(elsewhere / kJournalName, valid);
             fs::create_symlink(elsewhere / kJournalName, install / kJournalName);
         },
         "is a link"},
        {"a directory",
         [](const fs::path& install, const fs::path&) {
             fs::create_directory(install / kJournalName);
         },
         "is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path install = tmp.path() / "nV420Updater";
        LeaveInterruptedInstall(install);
        fs::create_directories(tmp.path() / "elsewhere");
        c.lay(install, tmp.path() / "elsewhere");
        const Tree before = Snapshot(tmp.path());
        const std::string refusal = Recover(install);
        EXPECT_NE(refusal.find("the install journal " + (install / kJournalName).u8string() + " " +
                               c.why),
                  std::string::npos)
            << refusal.substr(0, 300);
        EXPECT_EQ(Snapshot(tmp.path()), before);
    }
}

// A link where the backup or the staging directory belongs leads to another folder, whose
// entries an install or its rollback would move into the installation: refused, nothing moved.
TEST(InstallStage, ALinkAtTheBackupOrTheStagingDirectoryIsNeverFollowed) {
    const struct {
        const char* name;
        const char* linked;  // the working name that is a link to "elsewhere"
        bool journal;        // an interrupted install's, naming "files" as moved
        const char* refusal;
    } cases[] = {
        {"the backup of an interrupted install", kBackupName, true,
         "comes with a tempBackup that is not a directory"},
        {"the staging directory", kStagingName, false, "is not in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path install = tmp.path() / "nV420Updater";
        const fs::path elsewhere = tmp.path() / "elsewhere";
        WriteFile(install / "lang.txt", "da\n");
        WriteFile(elsewhere / "files" / "OTA_Device_Table", "someone else's");
        WriteZip(elsewhere / "files.zip", {{"files/OTA_Device_Table", "new"}});
        WriteZip(elsewhere / "intermediate.zip", {{"intermediate/p", "new"}});
        fs::create_directory_symlink(elsewhere, install / c.linked);
        if (c.journal) {
            WriteFile(install / kJournalName, Installing({"files"}, {}));
        }
        const Tree before = Snapshot(tmp.path());
        std::string refusal = "installed";
        try {
            const std::unique_ptr<InstallLock> lock = InstallLock::TryTake(install);
            // With a journal left, the stage's first step is the recovery of that install.
            InstallStage({install, "Linux", "CP210x_VCP_Mac", 0ms})
                .Run(*lock, c.journal ? UpdatePlan::Empty : UpdatePlan::Package, !c.journal);
        } catch (const InstallFailure& e) {
            refusal = e.what();
        }
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        EXPECT_EQ(Snapshot(tmp.path()), before);
    }
}
