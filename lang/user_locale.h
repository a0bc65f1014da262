// The name of the user's default locale, as the operating system gives it.
#pragma once

#include <string>

// On Windows the user's locale setting ("pl-PL"); elsewhere the first of LC_ALL, LC_CTYPE, LANG
// and LANGUAGE (up to its first colon) that is set and not empty ("pl_PL.UTF-8"). Empty when
// there is none.
std::string UserLocaleName();

// How the system writes the names UserLocaleName gives.
enum class LocaleNaming {
    Posix,    // "pl_PL.UTF-8", "de_DE@euro"; a "-" belongs only to encodings ("US-ASCII")
    Windows,  // "pl-PL"
};

extern const LocaleNaming kUserLocaleNaming;
