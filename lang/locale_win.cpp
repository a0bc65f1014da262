/*
 * Asks Windows for the user's locale name; a failed call gives an empty one, which
 * LanguageOfLocale takes as naming no language.
 */
#include <windows.h>

#include "user_locale.h"
#include "utf16_win.h"

const LocaleNaming kUserLocaleNaming = LocaleNaming::Windows;

std::string UserLocaleName() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH];
    if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0) {
        return {};
    }
    return Utf8FromWide(name);
}
