#include "language.h"

#include <algorithm>
#include <fstream>

#include "text_file.h"

namespace fs = std::filesystem;

namespace {

const std::array<const MessageTable*, 5> kTables = {&englist, &polish, &romanian, &danish, &german};

bool IsKnownCode(const std::string& code) {
    return std::find(kLanguageCodes.begin(), kLanguageCodes.end(), code) != kLanguageCodes.end();
}

fs::path LanguageFile(const fs::path& dir) {
    return dir / "lang.txt";
}

}  // namespace

std::optional<std::string> LanguageOfLocale(const std::string& localeName, LocaleNaming naming) {
    // "language_TERRITORY.encoding@modifier" on POSIX systems, "language-Region" on Windows,
    // where the language is two or three letters. Anything else names no language: "C",
    // "POSIX", and an encoding alone ("UTF-8", as macOS sets LC_CTYPE, "utf8", "EUC-JP").
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const std::string base = localeName.substr(0, localeName.find_first_of(".@"));
    if (naming == LocaleNaming::Posix && base.find('-') != std::string::npos) {
        // No POSIX locale name has one, but encodings do, some after a short prefix that
        // reads like a language ("US-ASCII", "EUC-JP").
        return std::nullopt;
    }
    const std::size_t end = std::min(base.find_first_of("_-"), base.size());
    if (end < 2 || end > 3 || !std::all_of(base.begin(), base.begin() + end, letter)) {
        return std::nullopt;
    }
    // A region starts with a letter; "UTF-8" and "ISO-8859-1" go on with a digit.
    if (end < base.size() && base[end] == '-' &&
        (end + 1 == base.size() || !letter(base[end + 1]))) {
        return std::nullopt;
    }
    return localeName.substr(0, 2);
}

Language LanguageForCode(const std::string& code) {
    for (std::size_t i = 0; i < kLanguageCodes.size(); ++i) {
        if (kLanguageCodes[i] == code) {
            return {kTables[i], kLanguageCodes[i]};
        }
    }
    return {&englist, "en"};
}

Language LanguageForName(const std::string& name) {
    for (std::size_t i = 0; i < kLanguageNames.size(); ++i) {
        if (kLanguageNames[i] == name) {
            return {kTables[i], kLanguageCodes[i]};
        }
    }
    return {&englist, "en"};
}

std::optional<std::string> ReadLanguageFile(const fs::path& dir) {
    const fs::path file = LanguageFile(dir);
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        return std::nullopt;
    }
    try {
        // A code has two letters; a third tells a longer line from every code.
        const std::string code = EncodeUtf8(ReadFirstLineText(file, 3));
        if (IsKnownCode(code)) {
            return code;
        }
    } catch (const TextFileError&) {
        // Unreadable or not UTF-8: it names no language.
    }
    return std::nullopt;
}

Language ResolveLanguage(const std::string& localeName, LocaleNaming naming,
                         const fs::path& resourceDir) {
    if (const auto code = LanguageOfLocale(localeName, naming)) {
        return LanguageForCode(*code);
    }
    return LanguageForCode(ReadLanguageFile(resourceDir).value_or("en"));
}

bool WriteLanguageFile(const fs::path& dir, const std::string& code) {
    std::ofstream out(LanguageFile(dir), std::ios::binary | std::ios::trunc);
    out << code << '\n';
    out.close();
    return static_cast<bool>(out);
}
