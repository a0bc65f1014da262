// What stands at the release serial's name and is not a readable serial file: never a fresh
// installation, whose floor would be the build's lowest serial.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "install_names.h"
#include "release_serial.h"
#include "temp_dir.h"
#include "text_file.h"

namespace fs = std::filesystem;

namespace {

// What ReadInstalledSerial makes of `dir` in a child process running as `uid`: 0 for a serial
// refused as unreadable, 1 for a serial or none, 2 for any other exception.
int ReadAs(uid_t uid, const fs::path& dir) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(uid) != 0 || setuid(uid) != 0) {
            _exit(3);
        }
        try {
            ReadInstalledSerial(dir);
            _exit(1);
        } catch (const TextFileError&) {
            _exit(0);
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ReleaseSerialPosix, WhatIsNotARegularReadableFileIsRefused) {
    const struct {
        const char* name;
        std::function<void(const fs::path& serial)> arrange;
    } cases[] = {
        {"a dangling link", [](const fs::path& s) { fs::create_symlink("gone", s); }},
        {"a link loop", [](const fs::path& s) { fs::create_symlink(s.filename(), s); }},
        {"a link to a good serial",
         [](const fs::path& s) {
             WriteFile(s.parent_path() / "elsewhere", InstalledSerialText(9));
             fs::create_symlink("elsewhere", s);
         }},
        {"a folder", [](const fs::path& s) { fs::create_directory(s); }},
        // Opening it would wait for a writer for ever.
        {"a FIFO", [](const fs::path& s) { ASSERT_EQ(mkfifo(s.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.arrange(dir.path() / kReleaseSerialName);
        EXPECT_THROW(ReadInstalledSerial(dir.path()), TextFileError);
    }
}

TEST(ReleaseSerialPosix, AFileThisUserCannotReadIsRefused) {
    // Root reads any file, so the reader is another user, as on a machine where an
    // administrator installed and a standard user updates.
    constexpr uid_t kNobody = 65534;
    TempDir dir;
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (fs::path up = dir.path().parent_path(); up != up.root_path(); up = up.parent_path()) {
        if ((fs::status(up).permissions() & fs::perms::others_exec) == fs::perms::none) {
            GTEST_SKIP() << up << " is closed to other users";
        }
    }
    const fs::path serial = dir.path() / kReleaseSerialName;
    WriteFile(serial, InstalledSerialText(9));
    fs::permissions(serial, fs::perms::owner_read | fs::perms::owner_write);
    // The same file readable reads as its serial for that user too: the refusal is the mode's.
    fs::permissions(serial, fs::perms::others_read, fs::perm_options::add);
    ASSERT_EQ(ReadAs(kNobody, dir.path()), 1);
    fs::permissions(serial, fs::perms::none);
    EXPECT_EQ(ReadAs(kNobody, dir.path()), 0);
}
