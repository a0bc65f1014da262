// The POSIX branch of the locale: read from the environment, then the language file.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "language.h"
#include "locale_environment.h"
#include "temp_dir.h"
#include "user_locale.h"

namespace {

// A row gives both inputs together so that the result shows which one decided. With LANG set to
// pl_PL.UTF-8 and a file saying de, a result of pl can only have come from the locale.
struct ResolveCase {
    const char* what;
    std::map<std::string, std::string> environment;
    // std::nullopt leaves the file out altogether, while an empty string writes a file of no
    // bytes. Both are expected to end in en when no locale is set.
    std::optional<std::string> languageFile;  // the bytes of "lang.txt", when there is one
    const char* code;
};

// Where the file says ro and ro is expected, the locale's value names no language and the file is
// asked. A language outside the five is different: fr_FR.UTF-8 gives en although the file says de.
// The search also stops at the first variable that is not empty, so LC_ALL=C with LANG=pl_PL goes
// on to the file's da, not to pl.
const ResolveCase kResolveCases[] = {
    {"Polish in Poland, whatever the file says", {{"LANG", "pl_PL.UTF-8"}}, "de\n", "pl"},
    {"French in France: the file is not read", {{"LANG", "fr_FR.UTF-8"}}, "de\n", "en"},
    {"Romanian in Romania", {{"LANG", "ro_RO"}}, std::nullopt, "ro"},
    {"Danish without a territory", {{"LANG", "da"}}, std::nullopt, "da"},
    {"German with a modifier", {{"LANG", "de_DE@euro"}}, std::nullopt, "de"},
    {"case is compared as it is", {{"LANG", "PL_pl"}}, "de\n", "en"},
    {"LC_ALL comes first",
     {{"LC_ALL", "da_DK"}, {"LC_CTYPE", "pl_PL"}, {"LANG", "ro_RO"}},
     std::nullopt,
     "da"},
    {"then LC_CTYPE",
     {{"LC_CTYPE", "pl_PL"}, {"LANG", "ro_RO"}, {"LANGUAGE", "de"}},
     std::nullopt,
     "pl"},
    {"then LANG", {{"LANG", "ro_RO"}, {"LANGUAGE", "de"}}, std::nullopt, "ro"},
    {"LANGUAGE before its first colon", {{"LANGUAGE", "de:pl:en"}}, std::nullopt, "de"},
    {"an empty variable is skipped", {{"LC_ALL", ""}, {"LANG", "pl_PL"}}, std::nullopt, "pl"},
    {"the first set variable names no language",
     {{"LC_ALL", "C"}, {"LANG", "pl_PL"}},
     "da\n",
     "da"},
    {"no locale, no file", {}, std::nullopt, "en"},
    {"no locale, file de", {}, "de\n", "de"},
    {"no locale, file de with a carriage return", {}, "de\r\n", "de"},
    {"no locale, file de without a line feed", {}, "de", "de"},
    {"no locale, file with a space before de", {}, " de\n", "en"},
    {"no locale, file DE", {}, "DE\n", "en"},
    {"no locale, empty file", {}, "", "en"},
    {"no locale, a code that is not one of the five", {}, "fr\n", "en"},
    {"a second line is never looked at", {}, "xx\nde\n", "en"},
    {"the first line only", {}, "pl\nde\n", "pl"},
    {"not UTF-8", {}, "d\xff\n", "en"},
    {"an overlong encoding of d",
     {},
     "\xc1\xa4"
     "e\n",
     "en"},
    {"C", {{"LANG", "C"}}, "ro\n", "ro"},
    {"POSIX", {{"LC_ALL", "POSIX"}}, "ro\n", "ro"},
    {"C with an encoding", {{"LC_ALL", "C.UTF-8"}}, "ro\n", "ro"},
    {"only an encoding", {{"LC_CTYPE", ".UTF-8"}}, "ro\n", "ro"},
    {"LANGUAGE starting with a colon", {{"LANGUAGE", ":de"}}, "ro\n", "ro"},
    {"a single letter", {{"LANG", "d"}}, "ro\n", "ro"},
    {"an encoding alone, as macOS sets it", {{"LC_CTYPE", "UTF-8"}}, "ro\n", "ro"},
    {"an encoding alone, lower case", {{"LANG", "utf8"}}, "ro\n", "ro"},
    {"not a locale name", {{"LANG", "12"}}, "ro\n", "ro"},
    {"an encoding with a dash", {{"LANG", "ISO-8859-1"}}, "ro\n", "ro"},
    {"an encoding with a short prefix", {{"LC_ALL", "US-ASCII"}}, "ro\n", "ro"},
    {"an encoding with a three-letter prefix", {{"LANG", "EUC-JP"}}, "ro\n", "ro"},
    {"a dash before the encoding", {{"LANG", "pl-PL.UTF-8"}}, "ro\n", "ro"},
    {"a dash before the modifier", {{"LANG", "de-DE@euro"}}, "ro\n", "ro"},
    {"a region after a dash, as only Windows writes it", {{"LANG", "de-DE"}}, "ro\n", "ro"},
    {"a dash after the encoding", {{"LANG", "pl_PL.ISO-8859-2"}}, "ro\n", "pl"},
    {"a dash in the modifier", {{"LANG", "de_DE@x-y"}}, "ro\n", "de"},
};

TEST(ResolveLanguage, FollowsTheLocaleThenTheLanguageFile) {
    for (const auto& c : kResolveCases) {
        // A new folder for each row, so that a lang.txt from an earlier row cannot answer for one
        // that has none.
        TempDir resources;
        if (c.languageFile) {
            WriteFile(resources.path() / "lang.txt", *c.languageFile);
        }
        // A named object, so that it lasts until the end of the iteration and is still there when
        // UserLocaleName() is called below.
        LocaleEnvironment environment(c.environment);
        // The naming is passed outright as Posix, so the table does not depend on the value of
        // kUserLocaleNaming.
        const Language language =
            ResolveLanguage(UserLocaleName(), LocaleNaming::Posix, resources.path());
        EXPECT_EQ(language.code, c.code) << c.what;
        // A right code with another language's table would pass the line above, so the table is
        // compared with the one found for the expected code.
        EXPECT_EQ(language.table, LanguageForCode(c.code).table) << c.what;
    }
}

}  // namespace
