/*
 * Writes small archives into a temporary directory, unpacks them into an install directory that
 * has a sibling, and compares the resulting trees and contents with the expected ones. Some
 * archives carry names that point elsewhere, some are damaged, and some have unusual but readable
 * layouts. The check that reads an archive without unpacking it is tested on the same kinds of
 * input. Each case has its own fixture, so nothing one extraction leaves can affect the next.
 */
#include "zip_extract.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "temp_dir.h"
#include "tree_snapshot.h"
#include "zip_fixture.h"
#include "zip_reader.h"

namespace fs = std::filesystem;

namespace {

using Kind = FixtureEntry::Kind;

// Keeps the paths and drops the contents, so a test that uses this has to read the files that
// matter separately.
std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> paths;
    for (const auto& [path, content] : Snapshot(root)) {
        paths.insert(path);
    }
    return paths;
}

// An install directory with a sibling that must stay untouched.
struct Fixture {
    // The other paths are built from home, so it has to be declared first. The archive lies beside
    // the install directory, not in it, and so does not show up in a snapshot of what was
    // unpacked.
    TempDir home;
    fs::path install = home.path() / "install";
    fs::path outside = home.path() / "outside";
    fs::path archive = home.path() / "a.zip";

    Fixture() {
        fs::create_directories(install);
        fs::create_directories(outside);
        WriteFile(outside / "keep.txt", "outside");
    }
};

}  // namespace

TEST(ExtractArchive, HostileNamesLandInsideTheTarget) {
    Fixture f;
    // Parts that climb are dropped, not resolved: "a/../../deep/b.txt" lands at "a/deep/b.txt",
    // where resolving would lose the "a". A leading slash goes too, and so do drive prefixes in
    // any part, even two in a row as in "C:D:". The entry "../" has nothing left to create, and
    // the two link entries leave nothing behind.
    WriteZip(f.archive, {
                            {"../escape.txt", "1"},
                            {"../../outside/keep.txt", "2"},
                            {"/abs.txt", "3"},
                            {"C:/drive.txt", "4"},
                            {"a/../../deep/b.txt", "5"},
                            {"..\\..\\win.txt", "6"},
                            {"/D:/drive-part.txt", "7"},
                            {"../C:D:/drives.txt", "8"},
                            {"a/E:/deep/c.txt", "9"},
                            {"../", "", Kind::Directory},
                            {"evil", "../outside", Kind::Symlink},
                            {"abs-link", "/etc", Kind::Symlink},
                        });
    ExtractArchive(f.archive, f.install, false);
    // The whole home directory is compared, so a file written beside the install directory would
    // appear as an extra path.
    std::set<std::string> expected = {"a.zip",
                                      "outside",
                                      "outside/keep.txt",
                                      "install",
                                      "install/escape.txt",
                                      "install/outside",
                                      "install/outside/keep.txt",
                                      "install/abs.txt",
                                      "install/drive.txt",
                                      "install/a",
                                      "install/a/deep",
                                      "install/a/deep/b.txt",
                                      "install/drive-part.txt",
                                      "install/drives.txt",
                                      "install/a/deep/c.txt"};
    // Where the host's paths separate at a backslash too, the name climbs out of the install
    // directory and is skipped; elsewhere it is one plain name.
    if (fs::path::preferred_separator == '/') {
        expected.insert("install/..\\..\\win.txt");
    }
    EXPECT_EQ(Tree(f.home.path()), expected);
    // Both files are called outside/keep.txt, so the contents have to show that the entry went to
    // the one below install and left the sibling alone.
    EXPECT_EQ(ReadFile(f.outside / "keep.txt"), "outside");
    EXPECT_EQ(ReadFile(f.install / "outside" / "keep.txt"), "2");
}

TEST(ExtractArchive, BackslashClimbsNoHigherOnWindows) {
    Fixture f;
    WriteZip(f.archive, {{"..\\..\\win.txt", "6"},
                         {"sub\\dir\\", "", Kind::Directory},
                         {"a\\D:\\x.txt", "7"},
                         {"..\\C:\\y.txt", "8"}});
    // With true, a backslash separates the parts of a name on any host, and the same rules then
    // apply to each part: "a\D:\x.txt" becomes "a/x.txt".
    ExtractArchive(f.archive, f.install, true);
    EXPECT_EQ(Tree(f.install),
              (std::set<std::string>{"win.txt", "sub", "sub/dir", "a", "a/x.txt", "y.txt"}));
}

TEST(ExtractArchive, ExistingLinksAreReplacedNotFollowed) {
    Fixture f;
    // The overload with an error code lets the test be skipped where the system refuses to make
    // links. The second link is made with the throwing overload, after the first has shown that
    // links work.
    std::error_code noLinks;
    fs::create_directory_symlink(f.outside, f.install / "dir", noLinks);
    if (noLinks) {
        GTEST_SKIP() << "no symbolic links here: " << noLinks.message();
    }
    fs::create_symlink(f.outside / "keep.txt", f.install / "file.txt");
    WriteZip(f.archive,
             {{"dir/keep.txt", "through a directory link"}, {"file.txt", "through a file link"}});
    ExtractArchive(f.archive, f.install, false);
    // Had the links been followed, keep.txt would now hold one of the archive's texts. The link
    // checks below show that a real directory and a real file took their places.
    EXPECT_EQ(Tree(f.outside), (std::set<std::string>{"keep.txt"}));
    EXPECT_EQ(ReadFile(f.outside / "keep.txt"), "outside");
    EXPECT_FALSE(fs::is_symlink(f.install / "dir"));
    EXPECT_FALSE(fs::is_symlink(f.install / "file.txt"));
    EXPECT_EQ(ReadFile(f.install / "dir" / "keep.txt"), "through a directory link");
    EXPECT_EQ(ReadFile(f.install / "file.txt"), "through a file link");
}

// Covers each change of type as well as a plain overwrite. The new table is shorter than the old
// one, so a write that did not truncate would leave the old tail. The directory that becomes a
// file is not empty, so it has to be removed with its contents. The archive does not name
// lang.txt, which must stay as it was.
TEST(ExtractArchive, CreatesMissingDirectoriesAndReplacesWhatIsThere) {
    Fixture f;
    WriteFile(f.install / "files" / "OTA_Device_Table", "old table, longer than the new one");
    WriteFile(f.install / "lang.txt", "de\n");
    WriteFile(f.install / "was-a-file", "a file where a directory comes");
    fs::create_directories(f.install / "was-a-directory" / "inner");
    WriteZip(f.archive, {
                            {"files/OTA_Device_Table", "new"},
                            {"a/b/c/deep.bin", std::string(300000, 'x')},
                            {"was-a-file/inside.txt", "i"},
                            {"was-a-directory", "now a file"},
                            {"empty.txt", ""},
                        });
    ExtractArchive(f.archive, f.install, false);
    EXPECT_EQ(ReadFile(f.install / "files" / "OTA_Device_Table"), "new");
    EXPECT_EQ(ReadFile(f.install / "a" / "b" / "c" / "deep.bin"), std::string(300000, 'x'));
    EXPECT_EQ(ReadFile(f.install / "was-a-file" / "inside.txt"), "i");
    EXPECT_EQ(ReadFile(f.install / "was-a-directory"), "now a file");
    EXPECT_EQ(ReadFile(f.install / "empty.txt"), "");
    EXPECT_EQ(ReadFile(f.install / "lang.txt"), "de\n");
}

TEST(ExtractArchive, DamagedArchivesThrow) {
    const struct {
        const char* name;
        void (*damage)(const fs::path&);
    } cases[] = {
        {"cut short", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
        {"not a zip", [](const fs::path& p) { WriteFile(p, "<html>404</html>"); }},
        // The opposite of bytes before the archive: its own first bytes are missing.
        {"cut at the front", [](const fs::path& p) { WriteFile(p, ReadFile(p).substr(10)); }},
        {"compressed data altered",
         [](const fs::path& p) {
             std::fstream file(p, std::ios::in | std::ios::out | std::ios::binary);
             // The local header takes 30 bytes and the name "files/OTA_Device_Table" 22, so
             // without an extra field the data starts at offset 52. Offset 60 is then 8 bytes into
             // the compressed stream, and the headers stay intact.
             file.seekp(60);
             file.write("\xff\x00\xff\x00", 4);
         }},
    };
    for (const auto& c : cases) {
        Fixture f;
        std::string text;
        // Gives 0, 919, 838, 757 and so on, text long and varied enough that the compressed entry
        // reaches well past the altered bytes. The product stays below 16 million, within the
        // range of an int.
        for (int i = 0; i < 2000; ++i) {
            text += "line " + std::to_string(i * 7919 % 1000) + "\n";
        }
        WriteZip(f.archive, {{"files/OTA_Device_Table", text}});
        c.damage(f.archive);
        EXPECT_THROW(ExtractArchive(f.archive, f.install, false), ZipError) << c.name;
    }
}

// What a self-extracting archive's program looks like to a zip reader: bytes of any kind, a
// local header's signature among them.
std::string SelfExtractorStub() {
    // Comes to 5106 bytes: 2 for "MZ", 5000 of the pattern, 4 for the signature and 100 zeros. As
    // 31 is odd, the pattern runs through all 256 byte values before it repeats. A reader that
    // looked for the first local header by its signature would stop at the false one here.
    std::string stub = "MZ";
    for (int i = 0; i < 5000; ++i) {
        stub.push_back(static_cast<char>(i * 31 % 256));
    }
    return stub + "PK\x03\x04" + std::string(100, '\0');
}

// The archive holds "files/table" twice; WriteZip refuses to write a name twice, so the second
// is written under a name of the same length and renamed in the bytes.
void WriteRepeatedName(const fs::path& archive) {
    WriteZip(archive,
             {{"files/table", "older"}, {"files/other", "kept"}, {"files/tablX", "newer"}});
    std::string bytes = ReadFile(archive);
    // The name stands in the local header and again in the central directory, so each occurrence
    // is replaced. Both names have 11 characters, which keeps the stored lengths and offsets
    // right, and the entry's checksum covers its data, not its name.
    for (std::size_t at = bytes.find("files/tablX"); at != std::string::npos;
         at = bytes.find("files/tablX", at)) {
        bytes.replace(at, 11, "files/table");
    }
    WriteFile(archive, bytes);
}

TEST(ExtractArchive, ArchivesThatUnzipReadsAreRead) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> write;
        std::map<std::string, std::string> tree;
    } cases[] = {
        {"a name twice: the later entry replaces the earlier",
         WriteRepeatedName,
         {{"files", "<dir>"}, {"files/table", "newer"}, {"files/other", "kept"}}},
        {"written as a stream, with data descriptors",
         [](const fs::path& p) {
             WriteStreamedZip(p, {{"files/OTA_Device_Table", "table"}, {"files/a.bin", "a"}});
         },
         {{"files", "<dir>"}, {"files/OTA_Device_Table", "table"}, {"files/a.bin", "a"}}},
        {"a stream with a name twice",
         [](const fs::path& p) {
             WriteStreamedZip(p, {{"x.txt", "first"}, {"x.txt", "second"}});
         },
         {{"x.txt", "second"}}},
        {"a program before it, offsets counted from the archive's start",
         [](const fs::path& p) {
             WriteZip(p, {{"files/OTA_Device_Table", "table"}, {"update/", "", Kind::Directory}});
             // With false the stored offsets stay as they were, so a reader has to add the stub's
             // length: an entry recorded at 0 really starts at 5106.
             PrependToZip(p, SelfExtractorStub(), false);
         },
         {{"files", "<dir>"}, {"files/OTA_Device_Table", "table"}, {"update", "<dir>"}}},
        {"a program before it, offsets counted from the file's start",
         [](const fs::path& p) {
             WriteZip(p, {{"files/OTA_Device_Table", "table"}});
             // With true the offsets already include the stub, so adding its length once more
             // would point past the entries.
             PrependToZip(p, SelfExtractorStub(), true);
         },
         {{"files", "<dir>"}, {"files/OTA_Device_Table", "table"}}},
        {"a program before a stream",
         [](const fs::path& p) {
             WriteStreamedZip(p, {{"a.txt", "a"}, {"b.txt", "b"}});
             PrependToZip(p, SelfExtractorStub(), false);
         },
         {{"a.txt", "a"}, {"b.txt", "b"}}},
        // The end record lies as far off as above, but the directory is where it says.
        {"bytes between the directory and its end record",
         [](const fs::path& p) {
             WriteZip(p, {{"files/OTA_Device_Table", "table"}});
             // A reader that took the 100 extra bytes for a prefix would add 100 to each offset
             // and miss the entries. It has to look first at the place where the end record says
             // the directory is.
             InsertBeforeEndRecord(p, std::string(100, 'G'));
         },
         {{"files", "<dir>"}, {"files/OTA_Device_Table", "table"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.write(f.archive);
        // The check and the extraction must agree, since an archive that one accepts and the other
        // refuses would fail halfway through an install. The snapshot compares contents too, which
        // shows which of two entries with the same name won.
        EXPECT_NO_THROW(CheckArchive(f.archive));
        EXPECT_NO_THROW(ExtractArchive(f.archive, f.install, false));
        EXPECT_EQ(Snapshot(f.install), c.tree);
    }
}

TEST(CheckArchive, FindsEveryKindOfDamageAndWritesNothing) {
    const struct {
        const char* name;
        // Empty for the sound archive, the control row: without it, a check that refused every
        // archive would pass the test.
        std::optional<Damage> damage;
    } cases[] = {
        {"sound", std::nullopt},
        {"unreadable directory", Damage::UnreadableDirectory},
        {"bad checksum", Damage::BadChecksum},
        {"truncated entry", Damage::TruncatedEntry},
    };
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // A second, tiny entry follows the long one, so the check has more than one entry to get
        // through.
        WriteZip(f.archive, {{"files/OTA_Device_Table", text}, {"files/b.txt", "b"}});
        if (c.damage) {
            DamageZip(f.archive, *c.damage);
            EXPECT_THROW(CheckArchive(f.archive), ZipError);
        } else {
            EXPECT_NO_THROW(CheckArchive(f.archive));
        }
        // Holds for the sound archive as well as the damaged ones: the check reads the entries
        // without unpacking them into the install directory.
        EXPECT_TRUE(fs::is_empty(f.install));
    }
}
