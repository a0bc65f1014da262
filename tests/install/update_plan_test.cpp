/*
 * Runs tables of cases through three functions: the choice of an update plan from pairs of version
 * strings, the test for a plain entry name, and the stricter test for a driver directory's name,
 * which depends on the system. The tables share no state. A row that fails is named in the
 * message, and the rows after it still run.
 */
#include "update_plan.h"

#include <gtest/gtest.h>

// The pairs count in the order tool, package, driver, and the first that differs gives the plan.
// When package and driver both differ, the result is Package, not Driver.
TEST(ChooseUpdatePlan, FirstDifferingPairDecides) {
    const struct {
        const char* name;
        UpdateState state;
        UpdatePlan plan;
    } cases[] = {
        {"all equal", {}, UpdatePlan::Empty},
        {"tool differs alone",
         [] {
             // The fields left alone keep their defaults, which the first row shows to be equal in
             // pairs.
             UpdateState s;
             s.UpdateToolVersion = "3.2";
             return s;
         }(),
         UpdatePlan::Full},
        {"tool differs with the others equal",
         [] {
             UpdateState s;
             // Only inequality counts, not which version is higher: "1" against a current "3.1"
             // still gives Full.
             s.UpdateToolVersion = s.nV420PackageVersion = s.current_nV420PackageVersion = "1";
             s.current_UpdateToolVersion = "3.1";
             return s;
         }(),
         UpdatePlan::Full},
        {"package and driver differ",
         [] {
             UpdateState s;
             s.nV420PackageVersion = "2";
             s.CP210x_VCP_DriverVersion = "6";
             return s;
         }(),
         UpdatePlan::Package},
        {"driver differs alone",
         [] {
             UpdateState s;
             s.CP210x_VCP_DriverVersion = "6.0";
             s.current_CP210x_VCP_DriverVersion = "5.0";
             return s;
         }(),
         UpdatePlan::Driver},
        {"comparison is case-sensitive",
         [] {
             UpdateState s;
             s.UpdateToolVersion = "a";
             s.current_UpdateToolVersion = "A";
             return s;
         }(),
         UpdatePlan::Full},
        {"a leading space differs",
         [] {
             // The strings are compared without trimming, so " 2" and "2" are different versions.
             UpdateState s;
             s.nV420PackageVersion = " 2";
             s.current_nV420PackageVersion = "2";
             return s;
         }(),
         UpdatePlan::Package},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseUpdatePlan(c.state), c.plan) << c.name;
    }
}

// Both slashes and the colon refuse a name whatever system the test runs on. Three dots pass,
// because only "." and ".." have a meaning in a path.
TEST(IsPlainEntryName, AcceptsOnlyANameDirectlyInsideADirectory) {
    const struct {
        // A std::string, so that a name can hold a zero byte. The last row gives the length 4;
        // without it the literal would end at ".." and be refused for that reason instead.
        std::string name;
        bool plain;
    } cases[] = {
        {"CP210x_VCP_Mac", true},
        {"driver.v2", true},
        {"...", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/", false},
        {"a\\b", false},
        {"D:", false},
        {"c:", false},
        {"a:b", false},
        {":", false},
        {std::string("..\0x", 4), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlainEntryName(c.name), c.plain) << '"' << c.name << '"';
    }
}

// The system is an argument, so all three columns are checked on whichever host runs the test. A
// reserved name is refused everywhere in its exact spelling, and in other spellings where the
// system ignores case: "TEMPFILES" passes for Linux alone. Reserved names match whole, so
// "updates" and "files.old" pass, but the endings of archives and tools count after any stem, as
// in "driver.ZIP".
TEST(IsDriverDirectoryName, RefusesTheInstallDirectorysOwnNames) {
    const struct {
        std::string name;
        // The expected answers for "Linux", "Darwin" and "Windows", in that order. Device names
        // show why they are apart: "COM1" is refused for Windows alone, while "COM0" and "COM10"
        // pass there too.
        bool elsewhere, macos, windows;
    } cases[] = {
        {"CP210x_VCP_Mac", true, true, true},
        {"..", false, false, false},
        {"tempFiles", false, false, false},
        {"lang.txt", false, false, false},
        {"files", false, false, false},
        {"intermediate", false, false, false},
        {"img", false, false, false},
        {"__MACOSX", false, false, false},
        {"update", false, false, false},
        // Case-insensitive file systems take these for the names above.
        {"TEMPFILES", true, false, false},
        {"Lang.TXT", true, false, false},
        {"Update", true, false, false},
        {"updates", true, true, true},
        {"files.old", true, true, true},
        // Windows drops a trailing dot or space, and opens a device under these names.
        {"driver.", true, true, false},
        {"driver ", true, true, false},
        {"files.", true, true, false},
        {"CON", true, true, false},
        {"nul", true, true, false},
        {"Aux.txt", true, true, false},
        {"PRN .x", true, true, false},
        {"COM1", true, true, false},
        {"lpt9", true, true, false},
        {"COM0", true, true, true},
        {"COM10", true, true, true},
        {"CONSOLE", true, true, true},
        {"LPT", true, true, true},
        // The device is the name up to its first dot, whatever follows.
        {"CON.tar.gz", true, true, false},
        {"com2.driver.v6", true, true, false},
        {"driver.CON.x", true, true, true},
        // The install stage's own names, and names it would take for an archive or the tool.
        {"tempBackup", false, false, false},
        {"TEMPJOURNAL", true, false, false},
        {"tempJournal.new", false, false, false},
        {"tempLock", false, false, false},
        {"releaseSerial", false, false, false},
        {"RELEASESERIAL", true, false, false},
        {"files.zip", false, false, false},
        {"driver.ZIP", true, false, false},
        {"Driver.exe", false, false, false},
        {"Driver.app", false, false, false},
        {"driver.zip.d", true, true, true},
        // Beyond ASCII, by each system's folding: macOS folds the long s to "s" and the Kelvin
        // sign to "k"; Windows' table keeps both, and the dotless i, as they are.
        {"f\xC4\xB1les", true, true, true},
        {"file\xC5\xBF", true, false, true},
        {"\xE2\x84\xAA"
         "it.ZIP",
         true, false, false},
        {"driver.\xE2\x84\xAA", true, true, true},
        {"lang.t\xE2\x84\xAAt", true, true, true},
        {"\xC3\x84mter", true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsDriverDirectoryName(c.name, "Linux"), c.elsewhere) << '"' << c.name << '"';
        EXPECT_EQ(IsDriverDirectoryName(c.name, "Darwin"), c.macos) << '"' << c.name << '"';
        EXPECT_EQ(IsDriverDirectoryName(c.name, "Windows"), c.windows) << '"' << c.name << '"';
    }
}
