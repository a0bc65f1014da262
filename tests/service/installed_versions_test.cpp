#include "installed_versions.h"

#include <gtest/gtest.h>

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

TEST(ReadInstalledVersions, FailuresThrowAndKeepEarlierFields) {
    TempDir install;
    fs::create_directory(install.path() / "ToolUpgrade4.5.app");
    fs::create_directories(install.path() / "files" / "OTA_Device_Table");  // unreadable
    UpdateState state;
    EXPECT_THROW(ReadInstalledVersions(install.path(), "Darwin", state), TextFileError);
    EXPECT_EQ(state.current_UpdateToolVersion, "4.5");

    TempDir bad;
    WriteFile(bad.path() / "files" / "OTA_Device_Table", "\xFF\xFE");
    EXPECT_THROW(ReadInstalledVersions(bad.path(), "Darwin", state), TextFileError);

    TempDir blocked;
    WriteFile(blocked.path() / "file", "");
    EXPECT_THROW(ReadInstalledVersions(blocked.path() / "file" / "sub", "Darwin", state),
                 fs::filesystem_error);
}
