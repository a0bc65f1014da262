// A journal is data from the disk: one that lies, is cut short or is not ours is never acted
// on, and a backup without one is never merged into.
#include <gtest/gtest.h>

#include <functional>

#include "faulty_disk.h"
#include "install_journal.h"
#include "install_lock.h"
#include "install_names.h"
#include "install_recovery.h"
#include "install_stage.h"
#include "old_installation.h"
#include "temp_dir.h"
#include "tree_snapshot.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Tree = std::map<std::string, std::string>;

// An old installation with the package plan's archives staged, and a file of the user's beside
// the install directory, where a lying journal could reach.
class JournalFixture {
  public:
    JournalFixture() {
        WriteOldInstallation(m_install);
        WriteZip(m_install / kStagingName / "files.zip", {{"files/OTA_Device_Table", "new"}});
        WriteZip(m_install / kStagingName / "intermediate.zip", {{"intermediate/p", "new"}});
        WriteFile(m_tmp.path() / "user-data.txt", "the user's");
    }

    const fs::path& install() const { return m_install; }
    // The whole temporary folder: the install directory and what lies beside it.
    Tree Snapshot() const { return ::Snapshot(m_tmp.path()); }

    // The stage's failure, or empty when it completed; "untrusted journal: " before the text of
    // a journal refused, "rollback failed: " when the old installation is not whole.
    std::string Install(InstallDisk& disk = SystemDisk()) const {
        try {
            const std::unique_ptr<InstallLock> lock = InstallLock::TryTake(m_install);
            InstallStage({m_install, "Linux", "CP210x_VCP_Mac", 0ms}, disk)
                .Run(*lock, UpdatePlan::Package, true);
            return "";
        } catch (const UntrustedJournalFailure& e) {
            return std::string("untrusted journal: ") + e.what();
        } catch (const RollbackFailure& e) {
            return std::string("rollback failed: ") + e.what();
        } catch (const InstallFailure& e) {
            return std::string("failed: ") + e.what();
        }
    }

  private:
    TempDir m_tmp;
    fs::path m_install = m_tmp.path() / "nV420Updater";
};

std::string Journal(InstallJournal::State state, std::vector<std::string> moved,
                    std::vector<std::string> created) {
    InstallJournal journal;
    journal.state = state;
    journal.moved = std::move(moved);
    journal.created = std::move(created);
    return FormatJournal(journal);
}

std::string Installing(std::vector<std::string> moved, std::vector<std::string> created) {
    return Journal(InstallJournal::State::Installing, std::move(moved), std::move(created));
}

}  // namespace

TEST(JournalNameFault, AcceptsPlainTopLevelEntriesOnly) {
    const struct {
        std::string name;
        const char* sysstr;
        bool accepted;
    } cases[] = {
        {"files", "Linux", true},
        {"update.zip", "Windows", true},
        {"DemoUpgrade-3.1.app", "Darwin", true},
        {"Ämter", "Windows", true},
        {"../user-data.txt", "Linux", false},
        {"..", "Linux", false},
        {".", "Darwin", false},
        {"files/OTA_Device_Table", "Linux", false},
        {"files\\OTA_Device_Table", "Linux", false},
        {"C:", "Windows", false},
        {std::string("x\0y", 3), "Linux", false},
        {"aux.txt", "Windows", false},
        {"aux.txt", "Linux", true},
        {"notes.", "Windows", false},
        {std::string(256, 'n'), "Linux", false},
        {"\xff\xfe", "Darwin", false},
        {"tempBackup", "Linux", false},
        {"tempJournal", "Darwin", false},
        {"tempLock", "Windows", false},
        {"tempFiles", "Linux", false},
        {"tempJournal.new", "Linux", false},
        {"TEMPBACKUP", "Windows", false},
        {"tempbackup", "Darwin", false},
        {"TEMPBACKUP", "Linux", true},
        // Moved aside and restored with the installation it was written with.
        {"releaseSerial", "Windows", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " on " + c.sysstr);
        const auto fault = JournalNameFault(c.name, "/home/u/Teval/nV420Updater", c.sysstr);
        EXPECT_EQ(!fault, c.accepted) << fault.value_or("");
    }
}

// Every one of these, acted on, would lose the user's data or mix the old installation with
// the new: the recovery refuses it and changes nothing, and so does every install after it.
TEST(RecoverInstall, RefusesAJournalItCannotTrustAndChangesNothing) {
    const std::string whole = Installing({"files"}, {"files.zip"});
    std::vector<std::string> many;
    for (int i = 0; many.size() * 10 <= kMaxJournalBytes; ++i) {
        many.push_back("n" + std::to_string(1000000 + i));
    }
    const struct {
        const char* name;
        std::string journal;
        bool backup;  // "files" moved into the backup, as an install would leave it
    } cases[] = {
        {"a name climbing out", Installing({}, {"../user-data.txt"}), false},
        {"a name climbing out, moved", Installing({"../user-data.txt"}, {}), true},
        {"a committed journal climbing out",
         Journal(InstallJournal::State::Committed, {}, {"../user-data.txt"}), true},
        {"a path below the top", Installing({}, {"files/OTA_Device_Table"}), false},
        {"the parent directory", Installing({}, {".."}), false},
        {"a NUL cutting the name short", Installing({}, {std::string("..\0x", 4)}), false},
        {"the backup as a created name", Installing({"files"}, {"tempBackup"}), true},
        {"the journal as a created name", Installing({}, {"tempJournal"}), false},
        {"an unknown header", "install journal 2\nstate installing\nmoved files\nend\n", true},
        {"an unknown state", "install journal 1\nstate restoring\nmoved files\nend\n", true},
        {"a torn journal", whole.substr(0, whole.size() - 3), true},
        {"an empty journal", "", true},
        // Not read: no install writes one so large.
        {"a valid journal of more than 1 MiB", Installing({"files"}, many), true},
        // Read whole; the box shows the name cut short.
        {"a name of half a megabyte", Installing({"files"}, {std::string(500000, 'n')}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JournalFixture f;
        WriteFile(f.install() / kJournalName, c.journal);
        if (c.backup) {
            fs::create_directories(f.install() / kBackupName);
            fs::rename(f.install() / "files", f.install() / kBackupName / "files");
        }
        const Tree left = f.Snapshot();
        try {
            RecoverInstall(SystemDisk(), f.install());
            ADD_FAILURE() << "acted on the journal";
        } catch (const UntrustedJournal& e) {
            EXPECT_NE(std::string(e.what()).find((f.install() / kJournalName).u8string()),
                      std::string::npos)
                << std::string(e.what()).substr(0, 300);
            EXPECT_LT(std::string(e.what()).size(), 1000u);
        }
        EXPECT_EQ(f.Snapshot(), left);

        EXPECT_FALSE(RecoverAtStart(f.install()));
        EXPECT_EQ(f.Snapshot(), left);

        const std::string result = f.Install();
        EXPECT_EQ(result.rfind("untrusted journal: ", 0), 0u) << result.substr(0, 300);
        EXPECT_NE(result.find((f.install() / kJournalName).u8string()), std::string::npos)
            << result.substr(0, 300);
        EXPECT_EQ(f.Snapshot(), left);
    }
}

// Nothing tells what a backup without a journal holds: it is kept apart under a dated name, and
// the next install's rollback restores its own backup, not that one.
TEST(RecoverInstall, SetsABackupWithoutAJournalAsideUnderADatedName) {
    JournalFixture f;
    WriteFile(f.install() / kBackupName / "files" / "OTA_Device_Table", "stale table");
    const Tree old = ::Snapshot(f.install());

    FaultyDisk disk;
    // The first archive to move into place fails, after the old entries went into the backup.
    disk.FailWhen([&](const std::string& call, const fs::path& path) {
        return call == "Rename" && path.parent_path() == f.install() / kStagingName;
    });
    EXPECT_NE(f.Install(disk), "");

    Tree now = ::Snapshot(f.install());
    // The live firmware is the old installation's, not the stale backup's.
    EXPECT_EQ(now["files/OTA_Device_Table"], "old table");
    std::string setAside;
    for (const auto& [path, content] : now) {
        if (path.rfind("tempBackup-", 0) == 0 && path.find('/') == std::string::npos) {
            EXPECT_TRUE(setAside.empty()) << path;
            setAside = path;
        }
    }
    // "tempBackup-YYYYMMDD-hhmmss"
    ASSERT_EQ(setAside.size(), std::string("tempBackup-20261221-143000").size()) << setAside;
    EXPECT_EQ(setAside[19], '-');
    EXPECT_EQ(now[setAside + "/files/OTA_Device_Table"], "stale table");
    EXPECT_EQ(now.count(std::string(kBackupName)), 0u);
    // Besides the dated backup, the old installation as it was.
    for (auto it = now.begin(); it != now.end();) {
        it = it->first.rfind(setAside, 0) == 0 ? now.erase(it) : std::next(it);
    }
    Tree expected = old;
    for (auto it = expected.begin(); it != expected.end();) {
        it = it->first.rfind(kBackupName, 0) == 0 ? expected.erase(it) : std::next(it);
    }
    EXPECT_EQ(now, expected);

    // A second one, within the same second or not, takes a name of its own.
    WriteFile(f.install() / kBackupName / "x", "second");
    EXPECT_EQ(RecoverInstall(SystemDisk(), f.install()), Recovery::SetAside);
    std::size_t dated = 0;
    for (const auto& entry : fs::directory_iterator(f.install())) {
        dated += entry.path().filename().u8string().rfind("tempBackup-", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(dated, 2u);
    EXPECT_FALSE(fs::exists(f.install() / kBackupName));
}

// The stage never writes a journal that the next start would refuse: an entry that the journal
// could not name stops the install before anything moves.
TEST(InstallStage, RefusesAnInstallWhoseJournalCouldNotNameAnEntry) {
    JournalFixture f;
    WriteZip(f.install() / kStagingName / "files.zip",
             {{"files/OTA_Device_Table", "new"}, {"notes:v2.txt", "x"}});
    const Tree before = f.Snapshot();
    const std::string result = f.Install();
    EXPECT_NE(result.find("\"notes:v2.txt\" is not a plain entry name"), std::string::npos)
        << result;
    EXPECT_EQ(f.Snapshot(), before);
}

// A moved entry that is neither in the backup nor back at the top: the old installation is not
// whole. The recovery puts back what it can and says so, the journal stays for the next try,
// and an install over it is a failed rollback, never an unchanged installation.
TEST(RecoverInstall, AnEntryMissingFromTheBackupIsAFailedRollback) {
    JournalFixture f;
    WriteFile(f.install() / kJournalName, Installing({"img", "files"}, {"files.zip"}));
    fs::create_directories(f.install() / kBackupName);
    fs::rename(f.install() / "img", f.install() / kBackupName / "img");
    fs::remove_all(f.install() / "files");
    try {
        RecoverInstall(SystemDisk(), f.install());
        ADD_FAILURE() << "reported as rolled back";
    } catch (const DiskError& e) {
        EXPECT_NE(std::string(e.what()).find("\"files\""), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::exists(f.install() / kJournalName));
    EXPECT_TRUE(fs::exists(f.install() / "img" / "old.png"));
    EXPECT_TRUE(InstallUnderWay(SystemDisk(), f.install()));

    const std::string result = f.Install();
    EXPECT_EQ(result.rfind("rollback failed: an interrupted install could not be undone: ", 0), 0u)
        << result;
    EXPECT_TRUE(fs::exists(f.install() / kJournalName));
}
