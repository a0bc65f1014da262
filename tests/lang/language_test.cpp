/*
 * Checks how a language is chosen from a locale name, from lang.txt or from a code or name, and
 * how lang.txt is read and written. Tests that touch the disk make temporary directories of their
 * own, so none depends on another's files or on the order of running. Several inputs are picked so
 * that a wrong source or rule would give a visibly different result.
 */
#include "language.h"

#include <gtest/gtest.h>

#include <optional>

#include "temp_dir.h"
#include "user_locale.h"

namespace fs = std::filesystem;

namespace {

TEST(ResolveLanguage, AnUnreadableLanguageFileNamesNoLanguage) {
    // The locale name is empty, which leaves the choice to the file; when that cannot be read the
    // result is English, not an error.
    TempDir resources;
    fs::create_directories(resources.path() / "lang.txt");  // a directory in its place
    EXPECT_EQ(ResolveLanguage("", LocaleNaming::Posix, resources.path()).code, "en");
    EXPECT_EQ(ResolveLanguage("", LocaleNaming::Posix, resources.path() / "missing").code, "en");
}

// The first two letters are kept with their case, so "fil" gives "fi". Fewer than two letters
// before the dash, and "UTF-8", name no language.
TEST(LanguageOfLocale, WindowsWritesTheRegionAfterADash) {
    const struct {
        const char* name;
        std::optional<std::string> code;
    } cases[] = {
        {"pl-PL", "pl"},         {"de-DE", "de"},        {"da", "da"},       {"ro-RO", "ro"},
        {"PL-pl", "PL"},         {"fil-PH", "fi"},       {"", std::nullopt}, {"-PL", std::nullopt},
        {"UTF-8", std::nullopt}, {"p-PL", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageOfLocale(c.name, LocaleNaming::Windows), c.code) << c.name;
    }
}

TEST(ResolveLanguage, OnWindowsADashedNameStillDecidesWithoutTheFile) {
    TempDir resources;
    // This code differs from both results below, so a lookup that used the file would show.
    WriteFile(resources.path() / "lang.txt", "ro\n");
    EXPECT_EQ(ResolveLanguage("pl-PL", LocaleNaming::Windows, resources.path()).code, "pl");
    // Compared as written: no table, and the file is still not read.
    EXPECT_EQ(ResolveLanguage("PL-pl", LocaleNaming::Windows, resources.path()).code, "en");
}

TEST(LanguageTables, CodesAndNamesChooseTheSameTable) {
    const struct {
        const char* code;
        const char* name;
        const MessageTable* table;
    } cases[] = {
        {"en", "English", &englist}, {"pl", "Polish", &polish}, {"ro", "Romanian", &romanian},
        {"da", "Danish", &danish},   {"de", "German", &german},
    };
    // The index ties each row to its place in the two arrays, so their order is checked too.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(kLanguageCodes[i], c.code);
        EXPECT_EQ(kLanguageNames[i], c.name);
        EXPECT_EQ(LanguageForCode(c.code).table, c.table) << c.code;
        const Language byName = LanguageForName(c.name);
        EXPECT_EQ(byName.table, c.table) << c.name;
        EXPECT_EQ(byName.code, c.code) << c.name;
    }
    // "De" shows that case counts: folded, it would give German. "EN" gives English either way.
    for (const char* other : {"", "fr", "EN", "De"}) {
        EXPECT_EQ(LanguageForCode(other).code, "en") << other;
        EXPECT_EQ(LanguageForCode(other).table, &englist) << other;
    }
    // A code does not serve as a name: "de" falls back to English here.
    for (const char* other : {"", "german", "French", "de"}) {
        EXPECT_EQ(LanguageForName(other).code, "en") << other;
    }
}

// A long first line is read to its end: what it names once carriage returns are gone counts.
TEST(ReadLanguageFile, ALongFirstLineIsReadToItsEnd) {
    // In the last case below, a reader that stopped inside this run would miss the bad byte and
    // accept "de".
    const std::string longRun(100000, '\r');
    const struct {
        const char* name;
        std::string content;
        std::optional<std::string> code;
    } cases[] = {
        {"a code and a long run of letters", "de" + std::string(100000, 'e') + "\n", std::nullopt},
        {"a code and one letter more", "dee\n", std::nullopt},
        {"a code and a long run of carriage returns", "de" + longRun + "\n", "de"},
        {"a long run of carriage returns, then a code", longRun + "pl" + longRun, "pl"},
        {"a code, then bytes that are not UTF-8", "de" + longRun + "\xFF\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir.path() / "lang.txt", c.content);
        EXPECT_EQ(ReadLanguageFile(dir.path()), c.code);
    }
}

TEST(WriteLanguageFile, WritesExactlyThreeBytesOverWhateverWasThere) {
    TempDir dir;
    WriteFile(dir.path() / "lang.txt", "ro\nand a much longer second line\n");
    EXPECT_TRUE(WriteLanguageFile(dir.path(), "de"));
    // This comparison is what catches a leftover tail: with the old second line still there, the
    // first would read as "de" all the same.
    EXPECT_EQ(ReadFile(dir.path() / "lang.txt"), "de\n");
    EXPECT_EQ(ReadLanguageFile(dir.path()), "de");
}

// Neither a missing directory nor a directory in the file's place can take the text; an exception
// instead of false would fail the test.
TEST(WriteLanguageFile, ReportsAFailureWithoutThrowing) {
    TempDir dir;
    EXPECT_FALSE(WriteLanguageFile(dir.path() / "missing", "de"));
    fs::create_directories(dir.path() / "blocked" / "lang.txt");
    EXPECT_FALSE(WriteLanguageFile(dir.path() / "blocked", "de"));
}

}  // namespace
