// The install stage keeps the working installation whole: every call of the stage that can
// fail is made to fail in turn, and every instant it can stop at is made its last.
#include "install_stage.h"

#include <gtest/gtest.h>

#include <functional>

#include "faulty_disk.h"
#include "install_journal.h"
#include "install_lock.h"
#include "install_names.h"
#include "install_recovery.h"
#include "old_installation.h"
#include "power_cut_disk.h"
#include "temp_dir.h"
#include "tree_snapshot.h"
#include "written_tree.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Tree = std::map<std::string, std::string>;

// The branches the tests can take here: the Windows one everywhere (its unpacking is ours), the
// other one only where unzip is.
std::vector<std::string> Branches() {
    if (fs::path::preferred_separator == '\\') {
        return {"Windows"};
    }
    return {"Linux", "Windows"};
}

struct PlanCase {
    const char* name;
    UpdatePlan plan;
    bool downloaded;
    std::vector<std::string> staged;  // archives in the staging directory
};

const PlanCase kPlans[] = {
    {"full plan",
     UpdatePlan::Full,
     true,
     {"CP210x_VCP_Mac.zip", "update.zip", "intermediate.zip", "files.zip"}},
    {"package plan", UpdatePlan::Package, true, {"intermediate.zip", "files.zip"}},
    {"driver plan", UpdatePlan::Driver, true, {"CP210x_VCP_Mac.zip"}},
    // An earlier run copied "files.zip" and stopped before unpacking it.
    {"nothing downloaded, an archive left at the top", UpdatePlan::Empty, false, {}},
};

// An old installation, and the new archives of a plan in the staging directory.
class StageFixture {
  public:
    StageFixture(const PlanCase& plan, std::string sysstr) : m_sysstr(std::move(sysstr)) {
        WriteOldInstallation(m_install);
        fs::create_directories(staging());
        for (const std::string& archive : plan.staged) {
            WriteArchive(staging() / archive);
        }
        if (!plan.downloaded) {
            WriteArchive(m_install / "files.zip");
        }
    }

    // The new release's archive of that name.
    static void WriteArchive(const fs::path& file) {
        const std::string name = file.filename().string();
        if (name == "CP210x_VCP_Mac.zip") {
            WriteZip(file, {{"CP210x_VCP_Mac/version.txt", "6.1\n"}});
        } else if (name == "update.zip") {
            WriteZip(file, {{"DemoUpgrade-3.2.app/Contents/MacOS/tool", "new tool"}});
        } else if (name == "intermediate.zip") {
            WriteZip(file, {{"intermediate/part.bin", "new part"}});
        } else {
            // A picture of its own: "img" is replaced under the package plan too.
            WriteZip(file, {{"files/OTA_Device_Table", "new table"},
                            {"files/sub/more.bin", std::string(5000, 'm')},
                            {"img/logo.png", "new picture"}});
        }
    }

    StageSettings Settings() const { return {m_install, m_sysstr, "CP210x_VCP_Mac", 0ms}; }

    // The install directory; the staging directory is the caller's to remove.
    Tree Snapshot() const { return WithoutStaging(::Snapshot(m_install)); }

    static Tree WithoutStaging(Tree tree) {
        for (auto it = tree.begin(); it != tree.end();) {
            const bool staged = it->first.rfind(kStagingName, 0) == 0;
            it = staged ? tree.erase(it) : std::next(it);
        }
        return tree;
    }

    const fs::path& install() const { return m_install; }
    fs::path staging() const { return m_install / kStagingName; }

  private:
    TempDir m_tmp;
    fs::path m_install = m_tmp.path() / "nV420Updater";
    std::string m_sysstr;
};

// Runs the stage; the failure's text, or empty when it completed.
std::string RunStage(const StageFixture& f, const PlanCase& plan, InstallDisk& disk) {
    try {
        const std::unique_ptr<InstallLock> lock = InstallLock::TryTake(f.install());
        InstallStage(f.Settings(), disk).Run(*lock, plan.plan, plan.downloaded);
        return "";
    } catch (const InstallFailure& e) {
        return std::string("failed: ") + e.what();
    }
}

// What the stage makes of the fixture with nothing failing, and how many calls it makes.
struct Outcome {
    Tree before;
    Tree after;
    std::size_t calls;
};

Outcome CleanRun(const PlanCase& plan, const std::string& sysstr) {
    StageFixture f(plan, sysstr);
    Outcome outcome;
    outcome.before = f.Snapshot();
    FaultyDisk disk;
    EXPECT_EQ(RunStage(f, plan, disk), "");
    outcome.after = f.Snapshot();
    outcome.calls = disk.calls();
    EXPECT_NE(outcome.before, outcome.after);
    return outcome;
}

}  // namespace

// A call that fails anywhere leaves the old installation byte for byte, or (once the install
// is committed) the new one after the next start.
TEST(InstallStage, EveryFailedCallLeavesTheOldOrTheNewInstallation) {
    for (const std::string& sysstr : Branches()) {
        for (const PlanCase& plan : kPlans) {
            const Outcome clean = CleanRun(plan, sysstr);
            for (int error : {EIO, ENOSPC}) {
                for (std::size_t n = 1; n <= clean.calls; ++n) {
                    SCOPED_TRACE(sysstr + ", " + plan.name + ", call " + std::to_string(n) +
                                 " failing with " + std::to_string(error));
                    StageFixture f(plan, sysstr);
                    FaultyDisk disk(n, FaultyDisk::Mode::Once, error);
                    const std::string result = RunStage(f, plan, disk);
                    if (!result.empty()) {
                        ASSERT_EQ(f.Snapshot(), clean.before) << result;
                        continue;
                    }
                    // Only the removal of the backup after the commit may fail unseen.
                    RecoverInstall(SystemDisk(), f.install());
                    ASSERT_EQ(f.Snapshot(), clean.after);
                }
            }
        }
    }
}

// A stop at any instant, then the next start's recovery: old or new, whole. The recovery
// itself is stopped at each of its calls too, and taken up by the start after.
TEST(InstallStage, AStopAtAnyInstantIsRecoveredToTheOldOrTheNewInstallation) {
    for (const std::string& sysstr : Branches()) {
        for (const PlanCase& plan : kPlans) {
            const Outcome clean = CleanRun(plan, sysstr);
            // Every stop of the recovery, after every stop of one plan's install; one plain
            // recovery for the others.
            const bool stopRecoveries = &plan == &kPlans[0] && sysstr == Branches().front();
            std::set<std::string> seen;
            for (std::size_t n = 1; n <= clean.calls + 1; ++n) {
                for (std::size_t m = stopRecoveries ? 1 : 0;; ++m) {
                    SCOPED_TRACE(sysstr + ", " + plan.name + ", stopped at call " +
                                 std::to_string(n) + ", recovery stopped at call " +
                                 std::to_string(m));
                    StageFixture f(plan, sysstr);
                    FaultyDisk stopped(n, FaultyDisk::Mode::FromThenOn);
                    RunStage(f, plan, stopped);
                    FaultyDisk recovery(m, FaultyDisk::Mode::FromThenOn);
                    bool recoveryStopped = false;
                    try {
                        RecoverInstall(recovery, f.install());
                    } catch (const DiskError&) {
                        recoveryStopped = true;
                    }
                    ASSERT_TRUE(m != 0 || !recoveryStopped);
                    RecoverInstall(SystemDisk(), f.install());
                    const Tree tree = f.Snapshot();
                    ASSERT_TRUE(tree == clean.before || tree == clean.after);
                    seen.insert(tree == clean.before ? "old" : "new");
                    if (!recoveryStopped) {
                        break;
                    }
                }
            }
            EXPECT_EQ(seen, (std::set<std::string>{"new", "old"})) << sysstr << ", " << plan.name;
        }
    }
}

// What the next start finds for each state an install can leave behind.
TEST(RecoverInstall, EachJournalStateGivesTheOldOrTheNewInstallation) {
    const PlanCase& plan = kPlans[1];
    const struct {
        const char* name;
        std::function<void(const fs::path& install, const Outcome&)> leave;
        Recovery recovery;
        bool isNew;
    } cases[] = {
        {"no journal", [](const fs::path&, const Outcome&) {}, Recovery::Nothing, false},
        {"a journal being written for the first time",
         [](const fs::path& install, const Outcome&) {
             WriteFile(install / kNextJournalName, "install jour");
         },
         Recovery::Nothing, false},
        {"installing, nothing moved yet",
         [](const fs::path& install, const Outcome&) {
             InstallJournal j;
             j.moved = {"intermediate", "files", "img"};
             j.created = {"intermediate.zip", "files.zip"};
             WriteFile(install / kJournalName, FormatJournal(j));
         },
         Recovery::RolledBack, false},
        {"installing, half moved, a new entry half written",
         [](const fs::path& install, const Outcome&) {
             InstallJournal j;
             j.moved = {"intermediate", "files", "img"};
             j.created = {"intermediate.zip", "files.zip"};
             WriteFile(install / kJournalName, FormatJournal(j));
             fs::create_directories(install / kBackupName);
             fs::rename(install / "intermediate", install / kBackupName / "intermediate");
             WriteFile(install / "intermediate" / "part.bin", "new pa");
             WriteFile(install / "files.zip", "PK");
         },
         Recovery::RolledBack, false},
        {"installing, the next journal half written",
         [](const fs::path& install, const Outcome&) {
             InstallJournal j;
             j.moved = {"files"};
             WriteFile(install / kJournalName, FormatJournal(j));
             fs::create_directories(install / kBackupName);
             fs::rename(install / "files", install / kBackupName / "files");
             WriteFile(install / kNextJournalName, "install journal 1\nstate comm");
         },
         Recovery::RolledBack, false},
        {"committed, the backup still there",
         [](const fs::path& install, const Outcome& clean) {
             fs::remove_all(install);
             for (const auto& [path, content] : clean.after) {
                 if (content == "<dir>") {
                     fs::create_directories(install / path);
                 } else {
                     WriteFile(install / path, content);
                 }
             }
             WriteFile(install / kBackupName / "files" / "OTA_Device_Table", "old table");
             InstallJournal j;
             j.state = InstallJournal::State::Committed;
             j.moved = {"files"};
             WriteFile(install / kJournalName, FormatJournal(j));
         },
         Recovery::Finished, true},
    };
    for (const std::string& sysstr : Branches()) {
        const Outcome clean = CleanRun(plan, sysstr);
        for (const auto& c : cases) {
            SCOPED_TRACE(sysstr + ", " + c.name);
            StageFixture f(plan, sysstr);
            fs::remove_all(f.staging());
            c.leave(f.install(), clean);
            EXPECT_EQ(RecoverInstall(SystemDisk(), f.install()), c.recovery);
            EXPECT_EQ(f.Snapshot(), c.isNew ? clean.after : clean.before);
        }
    }
}

TEST(RecoverInstall, LeavesTheDirectoryAloneWhileAnotherCopyHoldsTheLock) {
    StageFixture f(kPlans[1], Branches().front());
    fs::remove_all(f.staging());
    InstallJournal j;
    j.moved = {"files"};
    WriteFile(f.install() / kJournalName, FormatJournal(j));
    fs::create_directories(f.install() / kBackupName);
    fs::rename(f.install() / "files", f.install() / kBackupName / "files");
    const Tree interrupted = f.Snapshot();
    {
        const std::unique_ptr<InstallLock> other = InstallLock::TryTake(f.install());
        ASSERT_TRUE(other);
        EXPECT_FALSE(RecoverAtStart(f.install()));
    }
    // Looked at once the lock is gone: on Windows it is a file that nobody else may open.
    EXPECT_EQ(f.Snapshot(), interrupted);
    EXPECT_FALSE(RecoverAtStart(f.install()));
    EXPECT_TRUE(fs::exists(f.install() / "files" / "OTA_Device_Table"));
    EXPECT_FALSE(fs::exists(f.install() / kJournalName));
}

// What can be known before anything moves is checked before anything moves: the installation
// is untouched and the failure names the archive or the disk.
TEST(InstallStage, RefusesBeforeAnythingChanges) {
    const struct {
        const char* name;
        const char* sysstr;
        std::string archive;
        std::vector<FixtureEntry> entries;
        std::uint64_t available;  // 0: what the disk says
        const char* cause;
    } cases[] = {
        {"a device name on Windows",
         "Windows",
         "files.zip",
         {{"files/aux.txt", "x"}},
         0,
         "Windows device name"},
        {"a device name with two extensions",
         "Windows",
         "files.zip",
         {{"files/CON.tar.gz", "x"}},
         0,
         "Windows device name"},
        {"a colon on Windows",
         "Windows",
         "intermediate.zip",
         {{"intermediate/ab:c", "x"}},
         0,
         "':'"},
        {"a trailing dot on Windows",
         "Windows",
         "intermediate.zip",
         {{"intermediate/a.", "x"}},
         0,
         "dot or a space"},
        {"a name of 300 bytes",
         "Linux",
         "files.zip",
         {{"files/OTA_Device_Table", "new"}, {"files/" + std::string(300, 'n'), "x"}},
         0,
         "longer than 255"},
        {"an entry on the backup",
         "Linux",
         "files.zip",
         {{"tempBackup/files", "x"}},
         0,
         "own \"tempBackup\""},
        {"an entry on the journal, in other case",
         "Windows",
         "files.zip",
         {{"TEMPJOURNAL", "x"}},
         0,
         "own \"TEMPJOURNAL\""},
        {"an entry on an archive yet to be unpacked",
         "Linux",
         "intermediate.zip",
         {{"files.zip", "x"}},
         0,
         "own \"files.zip\""},
        {"too little space",
         "Linux",
         "files.zip",
         {{"files/OTA_Device_Table", "new"}},
         1000,
         "no space left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PlanCase& plan = kPlans[1];
        StageFixture f(plan, c.sysstr);
        WriteZip(f.staging() / c.archive, c.entries);
        const Tree before = f.Snapshot();
        FaultyDisk disk;
        if (c.available != 0) {
            disk.SetAvailable(c.available);
        }
        const std::string result = RunStage(f, plan, disk);
        EXPECT_NE(result.find(c.cause), std::string::npos) << result;
        EXPECT_EQ(f.Snapshot(), before);
    }
}

// Each plan with one of its archives missing from the staging directory, or with no staging
// directory at all: the plan's removals would clear what the archive replaces and put nothing
// in its place, so nothing moves and the failure names the archive.
TEST(InstallStage, RefusesAPlanWhoseArchivesAreNotAllStaged) {
    for (const std::string& sysstr : Branches()) {
        for (const PlanCase& plan : kPlans) {
            if (!plan.downloaded) {
                continue;
            }
            std::vector<std::string> missing = plan.staged;
            missing.push_back("");  // the whole staging directory
            for (const std::string& archive : missing) {
                SCOPED_TRACE(sysstr + ", " + plan.name + ", without " +
                             (archive.empty() ? std::string(kStagingName) : archive));
                StageFixture f(plan, sysstr);
                fs::remove_all(archive.empty() ? f.staging() : f.staging() / archive);
                const Tree before = f.Snapshot();
                FaultyDisk disk;
                const std::string result = RunStage(f, plan, disk);
                const std::string named = archive.empty() ? plan.staged.front() : archive;
                EXPECT_NE(result.find("archive " + named + " is not in"), std::string::npos)
                    << result;
                EXPECT_EQ(f.Snapshot(), before);
            }
        }
    }
}

TEST(InstallStage, ADamagedArchiveLeftByAnEarlierRunChangesNothing) {
    for (const std::string& sysstr : Branches()) {
        SCOPED_TRACE(sysstr);
        const PlanCase& plan = kPlans[3];
        StageFixture f(plan, sysstr);
        DamageZip(f.install() / "files.zip", Damage::BadChecksum);
        const Tree before = f.Snapshot();
        FaultyDisk disk;
        EXPECT_NE(RunStage(f, plan, disk), "");
        EXPECT_EQ(f.Snapshot(), before);
    }
}

// A ".zip" or ".exe" entry that cannot be moved aside is named as before; then everything
// moved so far comes back.
TEST(InstallStage, AnEntryThatCannotBeMovedIsNamedAndTheRestComesBack) {
    const struct {
        const char* entry;
        const char* line;
    } cases[] = {
        {"stray.zip", "Unable to delete file stray.zip\n"},
        {"Old.exe", "Unable to delete exe fileOld.exe\n"},
        {"DemoUpgrade-3.1.app", ""},
        {"files", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        StageFixture f(kPlans[0], Branches().front());
        const Tree before = f.Snapshot();
        FaultyDisk disk;
        const std::string entry = c.entry;
        disk.FailWhen([&](const std::string& call, const fs::path& path) {
            return call == "Rename" && path.filename() == entry &&
                   path.parent_path() == f.install();
        });
        testing::internal::CaptureStdout();
        const std::string result = RunStage(f, kPlans[0], disk);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_NE(result.find(entry), std::string::npos) << result;
        EXPECT_EQ(f.Snapshot(), before);
    }
}

namespace {

// Lays `tree` out as the install directory `install`.
void Lay(const fs::path& install, const Tree& tree) {
    fs::create_directories(install);
    for (const auto& [path, content] : tree) {
        if (content == "<dir>") {
            fs::create_directories(install / fs::u8path(path));
        } else {
            WriteFile(install / fs::u8path(path), content);
        }
    }
}

// The names of a tree and the size of each file, for a failure's message.
std::string Describe(const Tree& tree) {
    std::string text;
    for (const auto& [path, content] : tree) {
        text += "  " + path +
                (content == "<dir>" ? "/" : " (" + std::to_string(content.size()) + " bytes)") +
                "\n";
    }
    return text;
}

// Lays out, once each, every state the device may hold after `disk` was cut at any of its steps,
// starts again on it as the next start does, and hands the tree that start leaves to `judge`;
// `what` names the run in a failure's trace. Stops at the first fatal failure.
template <typename Judge>
void StartAgainAfterEveryCut(const PowerCutDisk& disk, const std::string& what, Judge judge) {
    std::set<Tree> tried;
    for (std::size_t step = 0; step <= disk.steps(); ++step) {
        for (const Tree& left : disk.Leftovers(step)) {
            if (!tried.insert(left).second) {
                continue;
            }
            SCOPED_TRACE(what + " after step " + std::to_string(step) + " of " +
                         std::to_string(disk.steps()) + ", the device holding:\n" + Describe(left));
            TempDir tmp;
            const fs::path install = tmp.path() / "nV420Updater";
            Lay(install, left);
            try {
                RecoverInstall(SystemDisk(), install);
            } catch (const DiskError& e) {
                FAIL() << "the next start failed: " << e.what();
            }
            judge(StageFixture::WithoutStaging(::Snapshot(install)));
            if (testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

}  // namespace

// A power cut at any instant of each plan, the device keeping any part of what no sync covered
// yet: the next start finds the old installation or the new one, byte for byte. (The journal
// written in place, or its file or its directory left unsynced, each leave a cut that mixes
// the two.)
TEST(InstallStage, APowerCutAtAnyInstantLeavesTheOldOrTheNewInstallation) {
    for (const std::string& sysstr : Branches()) {
        for (const PlanCase& plan : kPlans) {
            StageFixture f(plan, sysstr);
            const Tree before = f.Snapshot();
            PowerCutDisk disk(f.install());
            ASSERT_EQ(RunStage(f, plan, disk), "");
            const Tree after = f.Snapshot();
            std::set<std::string> seen;
            StartAgainAfterEveryCut(
                disk, sysstr + ", " + plan.name + ", cut", [&](const Tree& tree) {
                    ASSERT_TRUE(tree == before || tree == after) << "found:\n" << Describe(tree);
                    seen.insert(tree == before ? "old" : "new");
                });
            if (HasFatalFailure()) {
                return;
            }
            EXPECT_EQ(seen, (std::set<std::string>{"new", "old"})) << sysstr << ", " << plan.name;
        }
    }
}

// The same power cuts during the rollback of an interrupted install, as the next start makes it:
// each plan's install stopped at its last call before the commit, when the backup holds most,
// and its rollback cut at every step; the start after that still finds the old installation.
// (The journal's removal reaching the device before the entries moved back would leave their
// backup without a journal, set aside.)
TEST(RecoverInstall, APowerCutDuringARollbackLeavesTheOldInstallation) {
    for (const std::string& sysstr : Branches()) {
        for (const PlanCase& plan : kPlans) {
            const Outcome clean = CleanRun(plan, sysstr);
            StageFixture f(plan, sysstr);
            for (std::size_t n = clean.calls; n > 0; --n) {
                StageFixture stopping(plan, sysstr);
                FaultyDisk stopped(n, FaultyDisk::Mode::FromThenOn);
                RunStage(stopping, plan, stopped);
                if (InstallUnderWay(SystemDisk(), stopping.install())) {
                    fs::remove_all(f.install());
                    fs::rename(stopping.install(), f.install());
                    break;
                }
            }
            ASSERT_TRUE(InstallUnderWay(SystemDisk(), f.install())) << sysstr << ", " << plan.name;
            PowerCutDisk disk(f.install());
            ASSERT_EQ(RecoverInstall(disk, f.install()), Recovery::RolledBack);
            StartAgainAfterEveryCut(
                disk, sysstr + ", " + plan.name + ", rollback cut", [&](const Tree& tree) {
                    ASSERT_TRUE(tree == clean.before) << "found:\n" << Describe(tree);
                });
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

namespace {

// The disk, recording what the install asks to be put on the device as WrittenTree chooses it
// there, at that moment: what macOS flushes file by file.
class FlushRecordingDisk : public FaultyDisk {
  public:
    void MakeDurable(const fs::path& dir, const std::vector<std::string>& written) override {
        for (const fs::path& path : WrittenTree(dir, written)) {
            const std::string relative = path.lexically_relative(dir).generic_u8string();
            flushed.insert(relative == "." ? "" : relative);
        }
        FaultyDisk::MakeDurable(dir, written);
    }

    std::set<std::string> flushed;
};

}  // namespace

// Where files are flushed one by one, every file and directory that each plan's install wrote
// is flushed before the commit, and nothing of the user's or of the old installation's is
// opened: a file there that this user cannot read would fail every install.
TEST(InstallStage, FlushesWhatTheInstallWroteAndNothingElse) {
    for (const std::string& sysstr : Branches()) {
        for (const PlanCase& plan : kPlans) {
            SCOPED_TRACE(sysstr + ", " + plan.name);
            StageFixture f(plan, sysstr);
            const Tree before = f.Snapshot();
            FlushRecordingDisk disk;
            ASSERT_EQ(RunStage(f, plan, disk), "");
            for (const auto& [path, content] : f.Snapshot()) {
                const auto old = before.find(path);
                if (old == before.end() || old->second != content) {
                    EXPECT_EQ(disk.flushed.count(path), 1u) << path << " is not flushed";
                }
            }
            EXPECT_EQ(disk.flushed.count(""), 1u) << "the install directory's names";
            EXPECT_EQ(disk.flushed.count(kBackupName), 1u) << "the backup's names";
            for (const std::string& path : disk.flushed) {
                EXPECT_TRUE(path != "readme.txt" && path.rfind(std::string(kBackupName) + "/", 0))
                    << path << " is not the install's";
            }
        }
    }
}
