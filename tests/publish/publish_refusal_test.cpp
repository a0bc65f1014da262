// Releases that the publishing command must refuse, one mistake each, with the file and the rule
// it names, and nothing written: neither the output folder nor anything beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "archive_writer.h"
#include "publish.h"
#include "publish_refusal.h"
#include "release_fixture.h"
#include "temp_dir.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;

namespace {

using Change = std::function<void(const fs::path&)>;

// One row of the table below. The test applies `release` if it is set, publishes, and expects a
// PublishRefusal whose text starts with `file` and contains `rule`. A row sets one of the two
// changes and leaves the other empty: a mistake in the input belongs in `release`, while `tree`
// spoils output that was written from a good release.
struct Refused {
    // Becomes the last part of the GoogleTest name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    Change release;  // applied to the release folder before publishing
    Change tree;     // applied to the written site folder before it is read back
    // Compared with the start of the refusal's text, so a row can stop where the text becomes hard
    // to predict: "www/downloads/" leaves out the address folder that follows. It need not be a
    // path, as "windows installation" shows.
    std::string file;
    std::string rule;  // a part of the refusal's rule
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Refused. Without it a failure would show the raw bytes of the struct instead
// of the row's name.
void PrintTo(const Refused& r, std::ostream* os) {
    *os << r.name;
}

// Adds a file or replaces the one that WriteRelease made. The strings are captured by value
// because the table keeps the Change long after the arguments are gone; the same holds for the
// helpers below. The path is joined as written, so on POSIX systems a backslash in it is an
// ordinary character of the name.
Change Write(const std::string& path, const std::string& content) {
    return [=](const fs::path& root) { WriteFile(root / path, content); };
}

// Takes a file or a whole folder. remove_all reports no error for a path that does not exist, so a
// misspelt path changes nothing and shows up as the test's "published" failure.
Change Remove(const std::string& path) {
    return [=](const fs::path& root) { fs::remove_all(root / path); };
}

// Unlike Remove, a wrong `from` throws filesystem_error here, which the test does not take for a
// refusal.
Change Rename(const std::string& from, const std::string& to) {
    return [=](const fs::path& root) { fs::rename(root / from, root / to); };
}

// Replaces the whole device table with `line`, ended by CR LF, and one filler line. In the
// byte-order-mark row the mark counts as one character and pushes the version from offsets 141,
// 143, 145 and 147 to 142, 144, 146 and 148; reading at the old offsets then gives a space and
// three dots, the " ..." that the rule quotes.
Change Table(const std::string& line) {
    return Write("files/OTA_Device_Table", line + "\r\nrest\r\n");
}

// The text is written as it is, without a check that it is JSON, which lets a row hand over a
// broken description.
Change Describe(const std::string& json) {
    return Write("publish.json", json);
}

// The directory is pasted between the quotes without JSON escaping, so it must not hold a quote or
// a backslash. With no "macos" member, the fixture's macos folder becomes an undescribed platform,
// which is what the PlatformNotDescribed row uses.
std::string WithDriver(const std::string& windowsDirectory) {
    return R"({"base":"https://updates.example.com","windows":{"driver":{"directory":")" +
           windowsDirectory + R"(","installer":"Setup_x64.exe"}}})";
}

// Windows alone, described with the driver directory `directory`: the name is refused before
// any folder of that name is looked for.
Change WindowsDriverNamed(const std::string& directory) {
    return [=](const fs::path& root) {
        // The description written next has no "macos" member, so the fixture's folder has to go;
        // left in place it would be a second mistake, the one that PlatformNotDescribed tests.
        fs::remove_all(root / "macos");
        WriteFile(root / "publish.json", WithDriver(directory));
    };
}

// The one file below `site` named `name`.
fs::path Find(const fs::path& site, const std::string& name) {
    // Returns the first match in an unspecified order, so the name must occur only once in the
    // site. "update.zip" does not qualify, since each platform has its own; WindowsToolArchive is
    // there for that name.
    for (const auto& entry : fs::recursive_directory_iterator(site)) {
        if (entry.path().filename() == name) {
            return entry.path();
        }
    }
    // The test catches only PublishRefusal, so this error is not taken for the refusal that the
    // row expects.
    throw std::runtime_error("no " + name + " in " + site.string());
}

// One byte turned over halfway through the archive, inside the deflated firmware image.
Change Spoil(const std::string& archive) {
    return [=](const fs::path& site) {
        const fs::path file = Find(site, archive);
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        // Integer division gives the middle offset: a file of 41001 bytes gives 20500. Opening for
        // both reading and writing does not truncate the file, so its size, and with it the offset
        // computed again below, stays the same.
        f.seekg(static_cast<std::streamoff>(fs::file_size(file) / 2));
        const char c = static_cast<char>(f.get());
        // get() moved the position one byte on, so without this seek the following byte would be
        // overwritten. A file stream also needs a seek between reading and writing.
        f.seekp(static_cast<std::streamoff>(fs::file_size(file) / 2));
        // Inverting all eight bits gives a different value whatever the byte was; a fixed value
        // could happen to equal the old one and leave the archive sound.
        f.put(static_cast<char>(~c));
    };
}

Change ReplaceInFile(const std::string& path, const std::string& from, const std::string& to) {
    return [=](const fs::path& site) {
        std::string text = ReadFile(site / path);
        // Changes the first occurrence only. If `from` is absent, find gives npos and replace
        // throws out_of_range, so an outdated row does not go on with an unchanged file.
        text.replace(text.find(from), from.size(), to);
        WriteFile(site / path, text);
    };
}

// The Windows update.zip, told from the macOS one by the tool it holds.
fs::path WindowsToolArchive(const fs::path& site) {
    for (const auto& entry : fs::recursive_directory_iterator(site)) {
        // Zip files store entry names uncompressed, so the raw bytes can be searched without
        // unpacking. The file name is tested first, so that other files are not read at all.
        if (entry.path().filename() == "update.zip" &&
            ReadFile(entry.path()).find(kWindowsTool) != std::string::npos) {
            return entry.path();
        }
    }
    throw std::runtime_error("no Windows update.zip in " + site.string());
}

// Relative to the www folder, which is what the `tree` change receives; the refusal names the same
// document with "www/" in front. This string must stay above kRefused: both are initialized at run
// time in the order of their definitions, and a row copies it.
const std::string kWinDoc = "nv420test/appApi/get/nv420ToolVersion";

// In TableLinesEndWithCarriageReturnAlone the text before the spaces takes 20 characters, two of
// them carriage returns, and 123 spaces follow, so the digits sit at offsets 143, 145, 147 and
// 149. With both returns removed they move to 141, 143, 145 and 147, where the version is read,
// and give "0000". The tool version rows rest on a fixed width of three: "-1.10.exe" yields ".10"
// and "-12.app" yields "-12".
const Refused kRefused[] = {
    // What the updater reads from the archives must be what the documents say.
    {"SecondToolBesideTheFirst",
     Write("windows/CoordinatorUpgrade-1.2.exe", "MZ"),
     {},
     "windows/CoordinatorUpgrade-1.2.exe",
     "a second update tool beside"},
    {"ToolNameInOtherCase",
     Rename("windows/CoordinatorUpgrade-1.1.exe", "windows/CoordinatorUPGRADE-1.1.exe"),
     {},
     "windows/CoordinatorUPGRADE-1.1.exe",
     "not part of a release"},
    {"MacToolIsNoBundle",
     [](const fs::path& r) {
         // The bundle is a folder, so it must be removed before a plain file can take its name.
         fs::remove_all(r / "macos" / kMacTool);
         WriteFile(r / "macos" / kMacTool, "#!/bin/sh\n");
     },
     {},
     "macos/CoordinatorUpgrade-1.1.app",
     "must be an application bundle"},
    {"TableLineTooShort",
     Table(TableLine("2050").substr(0, 146)),
     {},
     "files/OTA_Device_Table",
     "the first line has 146 characters"},
    {"TableLineNotUtf8",
     Table("\xff" + TableLine("2050")),
     {},
     "files/OTA_Device_Table",
     "not valid UTF-8, so the updater cannot read it"},
    {"TableBeginsWithByteOrderMark",
     Table("\xEF\xBB\xBF" + TableLine("2050")),
     {},
     "files/OTA_Device_Table",
     "begins with a UTF-8 byte-order mark, which the updater counts as the first character: it "
     "would read the firmware version as \" ...\", not \"2050\""},
    {"TableLinesEndWithCarriageReturnAlone",
     // The first line is too short, so the four characters come from the third.
     Write("files/OTA_Device_Table", "header\rdevice;image\r" + std::string(123, ' ') +
                                         "0.0.0.0;end of header\rcoordinator;coordinator.ota\r"),
     {},
     "files/OTA_Device_Table",
     "character 7 of the first line is a carriage return without a line feed: the updater "
     "removes it and reads on into what follows, so it would read the firmware version as "
     "\"0000\""},
    {"CarriageReturnAtTheLastCharacterRead",
     Table(TableLine("2050").substr(0, 147) + "\r" + TableLine("2050").substr(147)),
     {},
     "files/OTA_Device_Table",
     "character 148 of the first line is a carriage return"},
    {"TableMissing", Remove("files/OTA_Device_Table"), {}, "files/OTA_Device_Table", "missing"},
    {"DriverVersionMissing",
     Remove("windows/CP210x_VCP_Windows/version.txt"),
     {},
     "windows/CP210x_VCP_Windows/version.txt",
     "missing"},
    {"DriverVersionEmpty",
     Write("macos/CP210x_VCP_Mac/version.txt", "\r\n6.1.0\n"),
     {},
     "macos/CP210x_VCP_Mac/version.txt",
     "the first line is empty"},
    {"DriverVersionBeginsWithByteOrderMark",
     Write("windows/CP210x_VCP_Windows/version.txt",
           "\xEF\xBB\xBF"
           "6.7.6\r\n"),
     {},
     "windows/CP210x_VCP_Windows/version.txt",
     "begins with a UTF-8 byte-order mark, which the updater keeps: it would read the driver "
     "version as U+FEFF followed by \"6.7.6\""},
    {"DriverVersionLinesEndWithCarriageReturnAlone",
     Write("macos/CP210x_VCP_Mac/version.txt", "6.7.6\rbuilt 2026-12-01\r"),
     {},
     "macos/CP210x_VCP_Mac/version.txt",
     "character 6 of the first line is a carriage return without a line feed: the updater "
     "removes it and reads on, as the driver version \"6.7.6built 2026-12-01\""},
    {"ToolVersionOfFourCharacters",
     Rename("windows/CoordinatorUpgrade-1.1.exe", "windows/CoordinatorUpgrade-1.10.exe"),
     {},
     "windows/CoordinatorUpgrade-1.10.exe",
     "the updater reads the tool's version as \".10\", the three characters before \".exe\", "
     "not \"1.10\" as written after the last \"-\""},
    {"ToolVersionOfTwoCharacters",
     Rename("macos/CoordinatorUpgrade-1.1.app", "macos/CoordinatorUpgrade-12.app"),
     {},
     "macos/CoordinatorUpgrade-12.app",
     "the updater reads the tool's version as \"-12\", the three characters before \".app\", "
     "not \"12\" as written after the last \"-\""},
    {"ToolNameWithoutVersion",
     Rename("windows/CoordinatorUpgrade-1.1.exe", "windows/CoordinatorUpgrade.exe"),
     {},
     "windows/CoordinatorUpgrade.exe",
     "as \"ade\", the three characters before \".exe\", and the name writes no version"},
    {"DocumentSaysAnotherVersion",
     {},
     ReplaceInFile(kWinDoc, "\"1.1\"", "\"1.2\""),
     "www/nv420test/appApi/get/nv420ToolVersion",
     "reads UpdateToolVersion as \"1.2\", not \"1.1\""},
    {"ToolArchiveHoldsAnotherTool",
     {},
     [](const fs::path& site) {
         // The checksums cover no names: the archive stays sound with another tool's name.
         const fs::path archive = WindowsToolArchive(site);
         std::string bytes = ReadFile(archive);
         // A zip file holds an entry's name twice, in the local header before the data and in the
         // central directory at the end. Both have to change, or they would contradict each other,
         // which is a different mistake from the one tested.
         for (std::size_t at = bytes.find(kWindowsTool); at != std::string::npos;
              at = bytes.find(kWindowsTool, at + 1)) {
             // The prefix is 21 characters long, so this is the digit after the dot: "1.1" becomes
             // "1.2". The name keeps its length, so no offset or size recorded in the archive has
             // to change.
             bytes[at + std::string("CoordinatorUpgrade-1.").size()] = '2';
         }
         WriteFile(archive, bytes);
     },
     "www/downloads/",
     "the entry \"CoordinatorUpgrade-1.2.exe\" is not"},
    {"DriverArchiveFromAnotherRelease",
     {},
     [](const fs::path& site) {
         // The replacement has the expected folder name and installer, so it is the version
         // inside, "6.0.2" against the fixture's "6.1.0", that gives it away.
         const TempDir other;
         WriteFile(other.path() / kWindowsDriver / "version.txt", "6.0.2\n");
         WriteFile(other.path() / kWindowsDriver / "Setup_x64.exe", "MZ");
         // Looked up before the old archive is removed, because the new one must go to the same
         // address, in a folder whose name the row does not know.
         const fs::path archive = Find(site, std::string(kWindowsDriver) + ".zip");
         fs::remove(archive);
         WriteReproducibleZip(archive, other.path(), kWindowsDriver);
     },
     "windows installation",
     "the installed driver's version as \"6.0.2\", not \"6.1.0\""},

    // Every value must come through the version document's text rules.
    {"CommaInToolVersion",
     Rename("windows/CoordinatorUpgrade-1.1.exe", "windows/CoordinatorUpgrade-1,1.exe"),
     {},
     "windows/CoordinatorUpgrade-1,1.exe",
     "\"1,1\" holds ',', which cuts the value short"},
    {"QuoteInFirmwareVersion",
     Table(TableLine("2\"50")),
     {},
     "files/OTA_Device_Table",
     "\"2\"50\" holds '\"'"},
    {"ColonInFirmwareVersion",
     Table(TableLine("2:50")),
     {},
     "files/OTA_Device_Table",
     "holds ':', which ends a version"},
    {"CommaInBaseAddress",
     Describe(Description("https://updates.example.com/a,b")),
     {},
     "publish.json",
     "holds ',', which cuts the value short"},
    {"KeyInBaseAddress",
     Describe(Description("https://updates.example.com/UpdateToolVersion")),
     {},
     "publish.json",
     "holds \"UpdateToolVersion\""},
    {"BaseAddressNotHttps",
     Describe(Description("http://updates.example.com")),
     {},
     "publish.json",
     "must begin with https://"},

    // Driver directory names that every client's probe or install would refuse.
    {"DriverNameWithSeparator",
     WindowsDriverNamed("CP210x/VCP"),
     {},
     "publish.json",
     "\"CP210x/VCP\" is not a plain entry name"},
    {"DriverNameDotDot", WindowsDriverNamed(".."), {}, "publish.json", "is not a plain entry name"},
    {"DriverNameReserved",
     WindowsDriverNamed("Files"),
     {},
     "publish.json",
     "\"Files\" is reserved"},
    {"DriverNameTheReleaseSerial",
     WindowsDriverNamed("ReleaseSerial"),
     {},
     "publish.json",
     "\"ReleaseSerial\" is reserved"},
    {"DriverNameWindowsDevice",
     WindowsDriverNamed("COM1"),
     {},
     "publish.json",
     "\"COM1\" is reserved"},
    {"DriverNameLikeAnArchive",
     WindowsDriverNamed("CP210x.zip"),
     {},
     "publish.json",
     "\"CP210x.zip\" is reserved"},

    // Entries each platform's updater refuses to unpack, with that platform's rules.
    {"WindowsDeviceNameInFirmware",
     Write("files/aux.ota", "x"),
     {},
     "files/aux.ota",
     "cannot be unpacked on windows"},
    {"TrailingDotInWindowsDriver",
     Write("windows/CP210x_VCP_Windows/notes.", "x"),
     {},
     "windows/CP210x_VCP_Windows/notes.",
     "ends with a dot or a space"},
    {"BackslashInName",
     Write("intermediate/boot\\image.bin", "x"),
     {},
     "intermediate/boot\\image.bin",
     "would unpack it as \"intermediate/boot/image.bin\""},
    {"NamesDifferingInCase",
     Write("intermediate/readme.txt", "x"),
     {},
     "intermediate/readme.txt",
     "differs from \"README.txt\" only in case"},
    {"SymbolicLink",
     [](const fs::path& r) { fs::create_symlink("coordinator.ota", r / "files" / "latest.ota"); },
     {},
     "files/latest.ota",
     "a symbolic link"},
    {"LinkLeavingTheBundle",
     [](const fs::path& r) {
         // The link lies in Contents, so the three steps up lead to the bundle, to macos and to
         // the release folder. The target is therefore the release's own windows folder, which
         // exists: the link is refused for where it leads, not for being broken.
         fs::create_symlink("../../../windows", r / "macos" / kMacTool / "Contents" / "Shared");
     },
     {},
     "macos/CoordinatorUpgrade-1.1.app/Contents/Shared",
     "a symbolic link to \"../../../windows\", which leads out of the bundle"},
    {"FinderFileInsideTheBundle",
     Write(std::string("macos/") + kMacTool + "/Contents/.DS_Store", "Bud1"),
     {},
     "macos/CoordinatorUpgrade-1.1.app/Contents/.DS_Store",
     "left by an operating system inside the application bundle, whose sealed signature"},
    {"AppleDoubleFileInsideTheBundle",
     Write(std::string("macos/") + kMacTool + "/Contents/MacOS/._CoordinatorUpgrade", "x"),
     {},
     "macos/CoordinatorUpgrade-1.1.app/Contents/MacOS/._CoordinatorUpgrade",
     "inside the application bundle"},
    {"BundleProgramWithoutItsRunBit",
     [](const fs::path& r) {
         // WriteRelease sets the run bit for owner, group and others, so all three are taken away;
         // the remaining permissions and the content stay as they were.
         fs::permissions(r / "macos" / kMacTool / "Contents" / "MacOS" / "CoordinatorUpgrade",
                         fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                         fs::perm_options::remove);
     },
     {},
     "macos/CoordinatorUpgrade-1.1.app/Contents/MacOS/CoordinatorUpgrade",
     "lacks its run bit"},
    {"BundleWithoutAProgram",
     Remove(std::string("macos/") + kMacTool + "/Contents/MacOS"),
     {},
     "macos/CoordinatorUpgrade-1.1.app",
     "holds no program in Contents/MacOS"},
    {"LeftoverInAnArchive",
     {},
     [](const fs::path& site) {
         // The rebuilt archive still holds a table that reads "2050", so the firmware version
         // agrees with the documents and the __MACOSX entry is what the row is about.
         const fs::path archive = Find(site, "files.zip");
         fs::remove(archive);
         WriteZip(archive, {{"files/OTA_Device_Table", TableLine("2050") + "\r\n"},
                            {"files/__MACOSX/._OTA_Device_Table", "x"}});
     },
     "www/downloads/",
     "the entry \"files/__MACOSX/._OTA_Device_Table\" is what an operating system leaves"},
    {"DamagedArchive", {}, Spoil("files.zip"), "www/downloads/", "files.zip: damaged"},
    {"ArchiveMissing",
     {},
     [](const fs::path& site) { fs::remove(Find(site, "intermediate.zip")); },
     "www/downloads/",
     "intermediate.zip: missing"},

    // The release must be what was described, and only that.
    {"StrayFileAtTheTop", Write("notes.txt", "x"), {}, "notes.txt", "not part of a release"},
    {"PlatformNotDescribed",
     Describe(WithDriver(kWindowsDriver)),
     {},
     "macos",
     "publish.json does not describe this platform"},
    {"InstallerMissing",
     Remove("macos/CP210x_VCP_Mac/Installer.pkg"),
     {},
     "macos/CP210x_VCP_Mac/Installer.pkg",
     "missing: the installer"},
    {"CertificateWithoutTls",
     Describe(
         R"({"base":"https://updates.example.com",)"
         R"("windows":{"driver":{"directory":"CP210x_VCP_Windows","installer":"Setup_x64.exe"}},)"
         R"("macos":{"driver":{"directory":"CP210x_VCP_Mac","installer":"Installer.pkg"}},)"
         R"("nginx":{"listen":"8080","ssl_certificate":"/etc/ssl/certs/u.pem"}})"),
     {},
     "publish.json",
     "a certificate is given of \"nginx\", but its \"listen\" \"8080\" has no \"ssl\""},
    {"EdgeWithoutOrigin",
     Describe(Description().substr(0, Description().size() - 1) +
              R"(,"edge":{"listen":"443 ssl"}})"),
     {},
     "publish.json",
     "the member \"origin\" of \"edge\" is missing"},
    {"EdgeOriginWithPath",
     Describe(Description().substr(0, Description().size() - 1) +
              R"(,"edge":{"origin":"https://origin.example.com/updates"}})"),
     {},
     "publish.json",
     "the origin \"https://origin.example.com/updates\" of \"edge\" must be https://host or "
     "https://host:port, without a path"},
    {"EdgeOriginWithCredentials",
     Describe(Description().substr(0, Description().size() - 1) +
              R"(,"edge":{"origin":"https://edge@origin.example.com"}})"),
     {},
     "publish.json",
     "must be https://host or https://host:port"},
    {"EdgeOriginPortOutOfRange",
     Describe(Description().substr(0, Description().size() - 1) +
              R"(,"edge":{"origin":"https://origin.example.com:65536"}})"),
     {},
     "publish.json",
     "must be https://host or https://host:port"},
    {"EdgeCachePathEndsTheDirective",
     Describe(Description().substr(0, Description().size() - 1) +
              R"(,"edge":{"origin":"https://origin.example.com","cache":"/var/cache/x;"}})"),
     {},
     "publish.json",
     "\"edge\".\"cache\" \"/var/cache/x;\" holds a character that nginx would read"},
    {"MistypedMember",
     Describe(R"({"bsae":"https://updates.example.com"})"),
     {},
     "publish.json",
     "unknown member \"bsae\""},
    {"DescriptionNotJson",
     Describe("base: https://updates.example.com"),
     {},
     "publish.json",
     "not a JSON object"},
};

// Holds no state: each row's test makes its own temporary folder, so rows can run singly or in any
// order.
class Refusal : public ::testing::TestWithParam<Refused> {};

// The whole fixture release is written first, so the row's change is the one difference from the
// release that TheFixtureItselfIsPublished shows to be publishable.
TEST_P(Refusal, NamesTheFileAndTheRuleAndWritesNothing) {
    const Refused& r = GetParam();
    const TempDir dir;
    const fs::path release = dir.path() / "release";
    WriteRelease(release);
    if (r.release) {
        r.release(release);
    }
    // A sibling of `release` in the temporary folder, so that the listing at the end would show
    // the output as well as a working folder left beside it.
    const fs::path out = dir.path() / "out";
    PublishOptions options;
    // Empty for the rows whose mistake is in the release. Otherwise it changes the site after it
    // is written and before it is read back, so those rows test the check of the output, not that
    // of the input.
    options.beforeReadBack = r.tree;
    try {
        Publish(release, out, options);
        // FAIL returns from the test at once, so after an unexpected success the names left on
        // disk are not compared.
        FAIL() << "published";
    } catch (const PublishRefusal& e) {
        const std::string text = e.what();
        // rfind with start position 0 can match only at the beginning, so a result of 0 means that
        // the text starts with the file; a mention further on gives npos.
        EXPECT_EQ(text.rfind(r.file, 0), 0u) << text;
        EXPECT_NE(text.find(r.rule), std::string::npos) << text;
        // A refusal must stay on one line, even where the input it quotes held line breaks.
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        left.push_back(entry.path().filename().string());
    }
    // The whole list is compared: "out" or any other extra name makes it differ, and so does a
    // missing "release". With a single expected name the unspecified listing order does not
    // matter.
    EXPECT_EQ(left, std::vector<std::string>{"release"});
}

INSTANTIATE_TEST_SUITE_P(Releases, Refusal, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) {
                             // Gives names such as
                             // Releases/Refusal.NamesTheFileAndTheRuleAndWritesNothing/DamagedArchive.
                             // The default would be the row's index, which shifts when a row is
                             // inserted above it.
                             return std::string(info.param.name);
                         });

// The control for the table above: if the unchanged fixture were refused, a row could pass or fail
// for a reason that has nothing to do with its own mistake.
TEST(Publish, TheFixtureItselfIsPublished) {
    const TempDir dir;
    WriteRelease(dir.path() / "release");
    EXPECT_NO_THROW(Publish(dir.path() / "release", dir.path() / "out"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "out" / "www"));
}

}  // namespace
