#include "installed_versions.h"

#include <gtest/gtest.h>

#include "latest_version.h"
#include "temp_dir.h"
#include "text_file.h"
#include "unsorted_listing.h"

namespace fs = std::filesystem;

namespace {

// A firmware table line whose characters at 141, 143, 145 and 147 are a, b, c and d.
std::string TableLine(std::size_t length) {
    std::string line(length, '.');
    const char marks[] = {'a', 'b', 'c', 'd'};
    for (int i = 0; i < 4; ++i) {
        if (141u + 2 * i < length) {
            line[141 + 2 * i] = marks[i];
        }
    }
    return line;
}

// More than 1 MiB of table lines, each ended by a carriage return alone.
std::string TableTail() {
    std::string tail;
    for (int i = 0; i < 12000; ++i) {
        tail += "device " + std::to_string(i) + std::string(80, ',') + "\r";
    }
    return tail;
}

}  // namespace

TEST(ReadInstalledVersions, CreatesMissingInstallDirectoryAndFindsNothing) {
    TempDir home;
    const fs::path install = home.path() / "Teval" / "nV420Updater";
    UpdateState state;
    ReadInstalledVersions(install, "Linux", state);
    EXPECT_TRUE(fs::is_directory(install));
    EXPECT_EQ(state.current_UpdateToolVersion, "");
    EXPECT_EQ(state.current_nV420PackageVersion, "");
    EXPECT_EQ(state.current_CP210x_VCP_DriverVersion, "");
}

TEST(ReadInstalledVersions, ToolVersionFromEntryName) {
    const struct {
        const char* sysstr;
        std::vector<const char*> entries;
        const char* version;
    } cases[] = {
        {"Darwin", {"DemoUpgrade-3.2.app"}, "3.2"},
        {"Windows", {"DemoUpgrade-3.2.exe"}, "3.2"},
        {"Windows", {"Upgrade.exe"}, "ade"},
        {"Darwin", {"Demoupgrade-3.2.app"}, ""},  // the word is case-sensitive
        {"Darwin", {"DemoUpgrade-3.2.APP"}, ""},  // so is the extension
        {"Darwin", {"DemoUpgrade-3.2.exe"}, ""},  // the other platform's extension
        {"Linux", {"notes.txt", "ToolUpgrade1.0.app"}, "1.0"},
        {"Darwin", {"Upgrade-\xC3\xB3\xC3\xB3\xC3\xB3.app"}, "\xC3\xB3\xC3\xB3\xC3\xB3"},
    };
    for (const auto& c : cases) {
        TempDir install;
        for (const char* e : c.entries) {
            fs::create_directory(install.path() / fs::u8path(e));  // a bundle is a directory
        }
        UpdateState state;
        ReadInstalledVersions(install.path(), c.sysstr, state);
        EXPECT_EQ(state.current_UpdateToolVersion, c.version) << c.entries.back();
    }
}

TEST(ReadInstalledVersions, TakesFirstMatchInListingOrder) {
    TempDir install;
    std::vector<std::string> listed;
    try {
        listed = MakeUnsortedListing(
            install.path(),
            [](int i) {
                return "Tool" + std::to_string(i) + "Upgrade" + std::to_string(100 + i) + ".app";
            },
            [](const fs::path& entry) { WriteFile(entry, ""); });
    } catch (const std::runtime_error& e) {
        // Windows lists a folder sorted by name: listing order and sorted order agree there.
        GTEST_SKIP() << e.what();
    }
    const std::string expected = listed.front().substr(listed.front().size() - 7, 3);
    UpdateState state;
    ReadInstalledVersions(install.path(), "Darwin", state);
    EXPECT_EQ(state.current_UpdateToolVersion, expected);
}

TEST(ReadInstalledVersions, FirmwareVersionFromCharacterPositions) {
    const struct {
        std::string line;
        const char* version;
    } cases[] = {
        {TableLine(148) + "\n", "abcd"},
        {TableLine(200) + "\nsecond line", "abcd"},
        {TableLine(147), "abc"},
        {TableLine(146), "abc"},
        {TableLine(144), "ab"},
        {TableLine(142), "a"},
        {TableLine(141), ""},
        // A carriage return inside the line is removed before counting.
        {"\r" + TableLine(148) + "\r\n", "abcd"},
        // Lines ended by carriage returns alone: the whole file is one line.
        {TableLine(100) + "\r" + TableLine(100).substr(0, 41) + "a.b.c.d\r", "abcd"},
        // A byte-order mark counts as one character and shifts every position.
        {"\xEF\xBB\xBF" + TableLine(148), "...."},
        // A two-byte character counts as one position.
        {"\xC3\xB3" + TableLine(148).substr(1), "abcd"},
        // A long table whose lines end with carriage returns alone is one line, however long.
        {TableLine(148) + "\r" + TableTail(), "abcd"},
        {"\xC3\xB3" + TableLine(148).substr(1) + "\r" + TableTail() + "\n", "abcd"},
    };
    for (const auto& c : cases) {
        TempDir install;
        WriteFile(install.path() / "files" / "OTA_Device_Table", c.line);
        UpdateState state;
        state.current_nV420PackageVersion = "old";
        ReadInstalledVersions(install.path(), "Darwin", state);
        EXPECT_EQ(state.current_nV420PackageVersion, c.version) << c.line.size();
    }
}

TEST(ReadInstalledVersions, DriverVersionFromVersionFile) {
    TempDir install;
    WriteFile(install.path() / "version.txt", "top\n");
    WriteFile(install.path() / "CP210x" / "version.txt", " 6.0.2 \r\nnext");
    UpdateState state;
    // No driver record yet: the empty name leaves version.txt directly in the install directory.
    ReadInstalledVersions(install.path(), "Darwin", state);
    EXPECT_EQ(state.current_CP210x_VCP_DriverVersion, "top");
    state.CP210x_VCP_DriverDirectory = "CP210x";
    ReadInstalledVersions(install.path(), "Darwin", state);
    EXPECT_EQ(state.current_CP210x_VCP_DriverVersion, " 6.0.2 ");
    // A source that disappears leaves the earlier value in place.
    state.CP210x_VCP_DriverDirectory = "Missing";
    ReadInstalledVersions(install.path(), "Darwin", state);
    EXPECT_EQ(state.current_CP210x_VCP_DriverVersion, " 6.0.2 ");
}

// A long line is the version still, all of it; one longer than any version the driver record
// can name is kept only so far, but stays longer than any, so that it never equals one.
TEST(ReadInstalledVersions, ALongDriverVersionIsReadWhole) {
    const struct {
        std::size_t length;
        std::size_t kept;
    } cases[] = {{200000, 200000},
                 {kMaxAnswerSize, kMaxAnswerSize},
                 {kMaxAnswerSize + 10, kMaxAnswerSize + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        TempDir install;
        WriteFile(install.path() / "version.txt", std::string(c.length, '6') + "\r\nnext");
        UpdateState state;
        ReadInstalledVersions(install.path(), "Darwin", state);
        EXPECT_EQ(state.current_CP210x_VCP_DriverVersion, std::string(c.kept, '6'));
    }
}

// Every name is UTF-8 on its way to the file system; on Windows a narrow path goes through the
// ANSI code page and misses every name outside it.
TEST(ReadInstalledVersions, DriverVersionUnderNonAsciiNames) {
    struct Case {
        const char* installDir;
        const char* driverDir;
    };
    const Case cases[] = {
        {"Instalacja", "CP210x"},
        {"Instalacja", "Sterownik-ż"},
        {"Instalacja-ł", "CP210x"},
        {"Instalacja-ł", "Sterownik-ż 日本"},
    };
    for (const Case& c : cases) {
        TempDir root;
        const fs::path install = root.path() / fs::u8path(c.installDir);
        WriteFile(install / fs::u8path(c.driverDir) / "version.txt", "6.1\n");
        UpdateState state;
        state.CP210x_VCP_DriverDirectory = c.driverDir;
        ReadInstalledVersions(install, "Windows", state);
        EXPECT_EQ(state.current_CP210x_VCP_DriverVersion, "6.1")
            << c.installDir << "/" << c.driverDir;
    }
}

// What a failure says names the file and what is wrong with it.
std::string TextFailureOf(const fs::path& install, UpdateState& state) {
    try {
        ReadInstalledVersions(install, "Darwin", state);
    } catch (const TextFileError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no TextFileError";
    return {};
}

TEST(ReadInstalledVersions, FailuresThrowAndKeepEarlierFields) {
    TempDir install;
    fs::create_directory(install.path() / "ToolUpgrade4.5.app");
    fs::create_directories(install.path() / "files" / "OTA_Device_Table");  // unreadable
    UpdateState state;
    const fs::path table = install.path() / "files" / "OTA_Device_Table";
    EXPECT_EQ(TextFailureOf(install.path(), state), table.u8string() + ": not a regular file");
    EXPECT_EQ(state.current_UpdateToolVersion, "4.5");

    const struct {
        const char* name;
        std::string content;
    } badTables[] = {
        {"at the start", "\xFF\xFE"},
        // Past every position the version takes, in a table read as one line.
        {"far into a long first line", TableLine(148) + "\r" + TableTail() + "\xC0\xAF\r"},
    };
    for (const auto& c : badTables) {
        SCOPED_TRACE(c.name);
        TempDir bad;
        const fs::path file = bad.path() / "files" / "OTA_Device_Table";
        WriteFile(file, c.content);
        state.current_nV420PackageVersion = "old";
        EXPECT_EQ(TextFailureOf(bad.path(), state),
                  file.u8string() + ": first line is not valid UTF-8");
        EXPECT_EQ(state.current_nV420PackageVersion, "old");
    }

    TempDir blocked;
    WriteFile(blocked.path() / "file", "");
    EXPECT_THROW(ReadInstalledVersions(blocked.path() / "file" / "sub", "Darwin", state),
                 fs::filesystem_error);
}
