// What the install flushes where files are flushed one by one: links, and what lies beside the
// install's own entries, are never opened.
#include "written_tree.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <set>

#include "install_names.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

TEST(WrittenTree, HoldsTheWrittenEntriesAndNoLinkOrOtherEntry) {
    TempDir tmp;
    const fs::path install = tmp.path() / "install";
    WriteFile(install / "readme.txt", "the user's");
    WriteFile(install / kBackupName / "files" / "OTA_Device_Table", "old table");
    WriteFile(install / "files" / "OTA_Device_Table", "new table");
    WriteFile(install / "files" / "sub" / "more.bin", "m");
    WriteFile(install / "DemoUpgrade-3.2.app" / "Contents" / "MacOS" / "tool", "new tool");
    // What a bundle's links lead to is not the install's, nor is a FIFO a file to flush.
    fs::create_directory_symlink("/etc", install / "DemoUpgrade-3.2.app" / "Contents" / "etc");
    fs::create_symlink("/dev/zero", install / "files" / "zero");
    ASSERT_EQ(::mkfifo((install / "files" / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/etc/passwd", install / "linked.txt");

    std::set<std::string> tree;
    for (const fs::path& path : WrittenTree(
             install, {"files", "DemoUpgrade-3.2.app", "linked.txt", "files.zip", "update.zip"})) {
        tree.insert(path.lexically_relative(install).generic_u8string());
    }
    EXPECT_EQ(tree, (std::set<std::string>{".", "tempBackup", "files", "files/OTA_Device_Table",
                                           "files/sub", "files/sub/more.bin", "DemoUpgrade-3.2.app",
                                           "DemoUpgrade-3.2.app/Contents",
                                           "DemoUpgrade-3.2.app/Contents/MacOS",
                                           "DemoUpgrade-3.2.app/Contents/MacOS/tool"}));
}
