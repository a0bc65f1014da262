// The five languages of the window: resolving the one to use at start-up, choosing a table by
// code or by name, and the language file "lang.txt" that carries a choice to the next start.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "message_tables.h"
#include "user_locale.h"

// The codes in the order of the language choice (the window keeps them as langList).
inline const std::array<std::string, 5> kLanguageCodes = {"en", "pl", "ro", "da", "de"};

// The names the language choice shows, in the same order; English words in every language.
inline const std::array<std::string, 5> kLanguageNames = {"English", "Polish", "Romanian", "Danish",
                                                          "German"};

struct Language {
    const MessageTable* table;
    std::string code;
};

// The two-letter code a locale name written as `naming` says begins with, or nothing when the
// name names no language: empty, the C or POSIX locale, or only a character encoding
// (".UTF-8", "US-ASCII"). The code is taken as it is written: "PL_pl" gives "PL".
std::optional<std::string> LanguageOfLocale(const std::string& localeName, LocaleNaming naming);

// The language at start-up: the locale's when it names one, else the code in the resource
// directory's "lang.txt", else English. A code that is not one of the five gives English.
Language ResolveLanguage(const std::string& localeName, LocaleNaming naming,
                         const std::filesystem::path& resourceDir);

// The table for a code; every code but the five gives English.
Language LanguageForCode(const std::string& code);

// The table for a name of the language choice; every other name gives English.
Language LanguageForName(const std::string& name);

// The code on the first line of `dir`/"lang.txt", when the file exists, is valid UTF-8 and
// its first line without carriage returns and line feeds is exactly one of the five codes.
std::optional<std::string> ReadLanguageFile(const std::filesystem::path& dir);

// Replaces `dir`/"lang.txt" with the code and one line feed. False when it could not be written.
bool WriteLanguageFile(const std::filesystem::path& dir, const std::string& code);
