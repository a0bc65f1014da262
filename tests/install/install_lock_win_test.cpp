// The install lock on Windows is the file "tempLock": what stands in its place, and who holds
// it, decides between taking it, waiting for another copy and a local fault naming the entry.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "install_lock.h"
#include "install_names.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// What TryTake made of the directory: "taken", "held elsewhere" or the fault's text.
std::string TakeOnce(const fs::path& dir) {
    try {
        return InstallLock::TryTake(dir) ? "taken" : "held elsewhere";
    } catch (const FolderNotWritable& e) {
        return std::string("not writable: ") + e.what();
    }
}

}  // namespace

TEST(WindowsInstallLock, WhatStandsInTheLockFilesPlace) {
    const struct {
        const char* name;
        void (*prepare)(const fs::path& lockFile);
        const char* outcome;  // the start of TakeOnce's answer
        const char* named;    // what a fault's text names
    } cases[] = {
        {"nothing", [](const fs::path&) {}, "taken", ""},
        // ACCESS_DENIED for good, as for a user without write access: not another copy.
        {"a folder", [](const fs::path& f) { fs::create_directories(f / "inside"); },
         "not writable", "a folder stands in its place"},
        // A file left by a stop of the whole system: it is opened and becomes the lock.
        {"a file left behind", [](const fs::path& f) { WriteFile(f, "x"); }, "taken", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path dir = tmp.path() / "nV420Updater";
        fs::create_directories(dir);
        c.prepare(dir / kLockName);
        const std::string outcome = TakeOnce(dir);
        EXPECT_EQ(outcome.rfind(c.outcome, 0), 0u) << outcome;
        EXPECT_NE(outcome.find(c.named), std::string::npos) << outcome;
        if (outcome.rfind("not writable", 0) == 0) {
            EXPECT_NE(outcome.find((dir / kLockName).u8string()), std::string::npos) << outcome;
        }
        EXPECT_FALSE(fs::exists(dir / kWriteProbeName)) << "the folder's probe was left behind";
    }
}

// Open elsewhere, the lock file answers SHARING_VIOLATION: another copy, to be waited for; the
// system deletes it with its last handle.
TEST(WindowsInstallLock, AHolderElsewhereIsWaitedForAndTheFileGoesWithTheLock) {
    TempDir tmp;
    const fs::path dir = tmp.path() / "nV420Updater";
    fs::create_directories(dir);
    {
        const std::unique_ptr<InstallLock> first = InstallLock::TryTake(dir);
        ASSERT_TRUE(first);
        EXPECT_EQ(TakeOnce(dir), "held elsewhere");
    }
    EXPECT_FALSE(fs::exists(dir / kLockName));
    WriteFile(dir / kLockName, "x");
    const Handle other(CreateFileW((dir / kLockName).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(other.get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(TakeOnce(dir), "held elsewhere");
}
