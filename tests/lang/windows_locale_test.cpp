// The Windows branch of the locale, as the system itself reports it. Wine takes the user's
// locale from LANG when it starts, so each case is a run of its own (tests/lang/CMakeLists.txt)
// that names the locale it expects in UPDATER_EXPECTED_LOCALE and the language in
// UPDATER_EXPECTED_LANGUAGE.
#include <gtest/gtest.h>

#include <cstdlib>

#include "language.h"
#include "temp_dir.h"
#include "user_locale.h"

namespace {

TEST(WindowsLocale, NamesTheLanguageWithoutTheFile) {
    const char* locale = std::getenv("UPDATER_EXPECTED_LOCALE");
    const char* code = std::getenv("UPDATER_EXPECTED_LANGUAGE");
    if (!locale || !code) {
        GTEST_SKIP() << "run with a locale of its own";
    }
    EXPECT_EQ(kUserLocaleNaming, LocaleNaming::Windows);
    EXPECT_EQ(UserLocaleName(), locale);
    TempDir resources;
    // The file names a language of the five that no case expects: it decides only where the
    // locale names none.
    WriteFile(resources.path() / "lang.txt", "ro\n");
    const Language language =
        ResolveLanguage(UserLocaleName(), kUserLocaleNaming, resources.path());
    EXPECT_EQ(language.code, code);
}

}  // namespace
