/*
 * Checks which archive entry names are refused for Windows, Linux and Darwin. An entry is first
 * split by ContainedEntryParts, and its parts go with an install directory and a system name to
 * EntryPathFault, which answers a fault's text or nothing. Many entries come in pairs just inside
 * and just outside a limit, so a limit that moves fails a row.
 */
#include "entry_name_rules.h"

#include <gtest/gtest.h>

#include "entry_path.h"

namespace {

std::optional<std::string> Fault(const std::string& entry, const char* sysstr,
                                 const std::string& dir = "C:\\Teval\\nV420Updater") {
    // Splitting comes first, so the rules see parts whose drives are already gone: "files/a:b"
    // reaches them as "files" and "b". Only for "Windows" does a backslash split too.
    return EntryPathFault(ContainedEntryParts(entry, std::string(sysstr) == "Windows"), dir,
                          sysstr);
}

}  // namespace

TEST(EntryPathFault, AppliesTheTargetSystemsRules) {
    const std::string long255(255, 'a');
    const std::string long256(256, 'a');
    // "é" is two bytes and one UTF-16 unit; U+1F600 four bytes and two units.
    const auto repeat = [](const std::string& part, int times) {
        std::string s;
        for (int i = 0; i < times; ++i) {
            s += part;
        }
        return s;
    };
    // 128 of them are 256 bytes but 128 units: accepted on Windows, which counts units, and
    // refused on Linux, which counts bytes.
    const std::string e128 = repeat("\xC3\xA9", 128);
    const std::string e256 = repeat("\xC3\xA9", 256);
    // Two units each make 254 and 256, so no row can hit 255 exactly.
    const std::string smile127 = repeat("\xF0\x9F\x98\x80", 127);
    const std::string smile128 = repeat("\xF0\x9F\x98\x80", 128);
    // 150 parts of 200 units and a separator each: 30,150 in all.
    const std::string deep = repeat(std::string(200, 'd') + "/", 150);
    const struct {
        std::string entry;
        const char* sysstr;
        bool refused;
    } cases[] = {
        {"files/OTA_Device_Table", "Windows", false},
        {"intermediate/part.bin", "Windows", false},
        {"CON", "Windows", true},
        {"files/aux.txt", "Windows", true},
        {"files/CON.tar.gz", "Windows", true},
        {"nul", "Windows", true},
        {"COM1", "Windows", true},
        {"lpt9.log", "Windows", true},
        {"COM0", "Windows", false},
        {"CONSOLE", "Windows", false},
        {"COM10", "Windows", false},
        {"files/a.", "Windows", true},
        {"files/a ", "Windows", true},
        {"files/ab:c", "Windows", true},
        {"files/a:b", "Windows", false},  // "a:" is a drive, dropped like one
        {"a<b", "Windows", true},
        {"a>b", "Windows", true},
        {"a\"b", "Windows", true},
        {"a|b", "Windows", true},
        {"a?b", "Windows", true},
        {"a*b", "Windows", true},
        {"a\x01"
         "b",
         "Windows", true},
        {"a\tb", "Windows", true},
        // "\\?\C:\x" taken apart at its backslashes leaves a part "?".
        {"\\\\?\\C:\\x", "Windows", true},
        {"bad\xFFutf8", "Windows", true},
        {long255, "Windows", false},
        {long256, "Windows", true},
        {e128, "Windows", false},
        {e256, "Windows", true},
        {smile127, "Windows", false},
        {smile128, "Windows", true},
        {deep, "Windows", false},
        {deep + deep, "Windows", true},
        {"files/aux.txt", "Linux", false},
        {"CON", "Darwin", false},
        {"a:b<c>|?*", "Linux", false},
        {long255, "Linux", false},
        {long256, "Linux", true},
        {e128, "Linux", true},
        {deep.substr(0, 4000), "Linux", false},
        {deep.substr(0, 4100), "Linux", true},
        {deep.substr(0, 1000), "Darwin", false},
        {deep.substr(0, 1100), "Darwin", true},
        {"bad\xFFutf8", "Linux", false},
        {"bad\xFFutf8", "Darwin", true},
    };
    for (const auto& c : cases) {
        // This directory adds 15 bytes and a separator: the 4,000-byte entry stays below Linux's
        // 4,096 and the 1,000-byte one below Darwin's 1,024.
        const std::optional<std::string> fault = Fault(c.entry, c.sysstr, "/home/u/Teval/x");
        EXPECT_EQ(fault.has_value(), c.refused)
            << c.sysstr << ": \"" << c.entry.substr(0, 60) << "\" (" << c.entry.size()
            << " bytes): " << fault.value_or("accepted");
    }
}

TEST(EntryPathFault, CountsTheInstallDirectoryInTheWholePath) {
    // Each part is within the 255 allowed for one name, so only the length of the whole path can
    // cause a refusal.
    const std::string part(250, 'p');
    std::string entry;
    for (int i = 0; i < 16; ++i) {
        entry += part + "/";
    }
    // 16 parts of 251 units: 4,016 bytes of entry.
    EXPECT_FALSE(Fault(entry, "Linux", "/i"));
    // 101 bytes of directory and 4,016 of entry pass 4,096, though the entry alone does not.
    EXPECT_TRUE(Fault(entry, "Linux", "/" + std::string(100, 'i')));
}

TEST(IsWindowsDeviceName, TakesTheNameUpToItsFirstDot) {
    // Case is ignored, and so are spaces before the dot: "Aux .txt" counts as "Aux".
    for (const char* name :
         {"CON", "con", "CON.txt", "CON.tar.gz", "Aux .txt", "PRN.", "COM9.a.b", "lpt1"}) {
        EXPECT_TRUE(IsWindowsDeviceName(name)) << name;
    }
    // "a.CON.gz" is judged by "a" and "COM1x.txt" by "COM1x"; COM and LPT need a digit from 1 to
    // 9.
    for (const char* name : {"CONx", "xCON", "tar.CON", "a.CON.gz", "COM", "LPT0", "COM1x.txt"}) {
        EXPECT_FALSE(IsWindowsDeviceName(name)) << name;
    }
}
