// The install stage's Windows file calls under what Windows does to them: read-only files, a
// file someone holds open for a moment or for good, paths past 260 characters.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "install_disk.h"
#include "install_disk_win.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Opened as an antivirus scanner or a running tool would: others may read, not delete.
Handle HoldOpen(const fs::path& file) {
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    return Handle(h);
}

}  // namespace

TEST(WindowsDisk, RemovesReadOnlyFilesAndFolders) {
    TempDir tmp;
    const fs::path tree = tmp.path() / "tree";
    WriteFile(tree / "sub" / "locked.bin", "x");
    WriteFile(tree / "top.txt", "y");
    for (const fs::path& p : {tree / "sub" / "locked.bin", tree / "top.txt", tree / "sub"}) {
        ASSERT_TRUE(SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_READONLY)) << p;
    }
    SystemDisk().RemoveAll(tree);
    EXPECT_FALSE(fs::exists(tree));
}

TEST(WindowsDisk, WaitsForAFileHeldBrieflyAndNamesOneHeldForGood) {
    TempDir tmp;
    const fs::path file = tmp.path() / "scanned.bin";
    WriteFile(file, "x");
    {
        Handle held = HoldOpen(file);
        EXPECT_THROW(SystemDisk().RemoveAll(file), DiskError);
        try {
            SystemDisk().RemoveAll(file);
        } catch (const DiskError& e) {
            EXPECT_NE(std::string(e.what()).find("scanned.bin"), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(fs::exists(file));
    // Let go well inside the removal's second of retries, long after its first try.
    Handle held = HoldOpen(file);
    std::thread release([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held.reset();
    });
    EXPECT_NO_THROW(SystemDisk().RemoveAll(file));
    release.join();
    EXPECT_FALSE(fs::exists(file));
}

// The journal and the release serial are written beside their file and moved onto it, which a
// scanner reading the old file without sharing delete turns into an access refusal.
TEST(WindowsDisk, AReplaceWaitsForATargetHeldBrieflyAndStopsAtARealRefusal) {
    TempDir tmp;
    const fs::path target = tmp.path() / "journal";
    const fs::path next = tmp.path() / "journal.new";
    WriteFile(target, "old");
    WriteFile(next, "new");
    EXPECT_FALSE(HeldWithoutDeleteSharing(target.native()));
    Handle held = HoldOpen(target);
    EXPECT_TRUE(HeldWithoutDeleteSharing(target.native()));
    // Let go well inside the retries, long after the first try.
    std::thread release([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        held.reset();
    });
    EXPECT_NO_THROW(SystemDisk().Replace(next, target));
    release.join();
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_FALSE(fs::exists(next));

    // A folder in the target's place opens for deleting: the refusal is real.
    const fs::path folder = tmp.path() / "folder";
    fs::create_directories(folder);
    WriteFile(next, "new");
    EXPECT_FALSE(HeldWithoutDeleteSharing(folder.native()));
    EXPECT_THROW(SystemDisk().Replace(next, folder), DiskError);
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(WindowsDisk, RenameNeverReplacesWhatStandsThere) {
    TempDir tmp;
    WriteFile(tmp.path() / "a", "a");
    WriteFile(tmp.path() / "b", "b");
    EXPECT_THROW(SystemDisk().Rename(tmp.path() / "a", tmp.path() / "b"), DiskError);
    EXPECT_EQ(ReadFile(tmp.path() / "b"), "b");
    SystemDisk().Rename(tmp.path() / "a", tmp.path() / "c");
    EXPECT_EQ(ReadFile(tmp.path() / "c"), "a");
}

TEST(WindowsDisk, PathsPastTwoHundredSixtyCharactersWork) {
    TempDir tmp;
    fs::path dir = tmp.path();
    InstallDisk& disk = SystemDisk();
    for (int i = 0; i < 6; ++i) {
        dir /= std::string(60, static_cast<char>('a' + i));
        disk.CreateDirectory(dir);
    }
    ASSERT_GT(dir.native().size(), 300u);
    const std::unique_ptr<DiskFile> out = disk.Create(dir / "deep.bin");
    out->Write("deep", 4);
    out->Close();
    EXPECT_EQ(disk.Type(dir / "deep.bin"), fs::file_type::regular);
    disk.Rename(dir / "deep.bin", dir / "moved.bin");
    EXPECT_EQ(disk.List(dir), std::vector<std::string>{"moved.bin"});
    disk.RemoveAll(tmp.path() / std::string(60, 'a'));
    EXPECT_EQ(disk.Type(tmp.path() / std::string(60, 'a')), fs::file_type::not_found);
}

// Which failures are waited out. Windows reports an entry whose delete is pending as an access
// refusal, like a real one, until its last handle closes; Wine removes such a file at once, so
// the pending delete is given to the classification.
TEST(WindowsDisk, SharingViolationsAndPendingDeletesAreWaitedForARealRefusalIsNot) {
    TempDir tmp;
    const fs::path folder = tmp.path() / "folder";
    fs::create_directories(folder);
    EXPECT_FALSE(DeletePending(folder.native()));
    EXPECT_FALSE(DeletePending((tmp.path() / "missing").native()));

    const std::wstring pending = (tmp.path() / "pending.bin").native();
    const auto isPending = [&](const std::wstring& entry) { return entry == pending; };
    const struct {
        const char* what;
        DWORD error;
        std::vector<std::wstring> entries;
        AttemptOutcome outcome;
    } cases[] = {
        {"a sharing violation", ERROR_SHARING_VIOLATION, {folder.native()}, AttemptOutcome::Held},
        {"a lock violation", ERROR_LOCK_VIOLATION, {folder.native()}, AttemptOutcome::Held},
        {"a refusal on a delete still pending",
         ERROR_ACCESS_DENIED,
         {pending},
         AttemptOutcome::Held},
        {"a move onto a name whose delete is pending",
         ERROR_ACCESS_DENIED,
         {folder.native(), pending},
         AttemptOutcome::Held},
        {"a refusal on a folder as it is",
         ERROR_ACCESS_DENIED,
         {folder.native()},
         AttemptOutcome::Refused},
        {"nothing there", ERROR_FILE_NOT_FOUND, {pending}, AttemptOutcome::Refused},
        {"a full disk", ERROR_DISK_FULL, {pending}, AttemptOutcome::Refused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailureOutcome(c.error, c.entries, isPending), c.outcome) << c.what;
    }
    // As the disk asks it: a folder as it is has no delete pending.
    EXPECT_EQ(FailureOutcome(ERROR_ACCESS_DENIED, {folder.native()}), AttemptOutcome::Refused);
}

// Making an installation durable flushes directories only, since its files were flushed as
// they were written: an old tool moved into the backup and still running must not stop it.
TEST(WindowsDisk, MakesATreeDurableWhileAFileInItIsHeld) {
    TempDir tmp;
    const fs::path install = tmp.path() / "install";
    WriteFile(install / "tempBackup" / "Old.exe", "running");
    WriteFile(install / "files" / "sub" / "part.bin", "new");
    Handle held = HoldOpen(install / "tempBackup" / "Old.exe");
    InstallDisk& disk = SystemDisk();
    EXPECT_NO_THROW(disk.MakeDurable(install, {}));
    disk.WriteDurably(install / "tempJournal", "installing");
    disk.WriteDurably(install / "tempJournal", "committed");
    EXPECT_EQ(ReadFile(install / "tempJournal"), "committed");
    EXPECT_EQ(disk.Type(install / "tempJournal.new"), fs::file_type::not_found);
    try {
        disk.MakeDurable(tmp.path() / "missing", {});
        ADD_FAILURE() << "a missing directory made durable";
    } catch (const DiskError& e) {
        EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos) << e.what();
    }
}
