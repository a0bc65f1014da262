/*
 * Judges an entry's path from its text alone, without asking the disk, and returns the first fault
 * as a phrase for a message. EntryPathFault walks the parts in order, adding up the path's length
 * as it goes, and compares the total with the system's limit only once each part has passed. For
 * Windows, each part goes through the device-name, character and length checks, with lengths in
 * UTF-16 units; elsewhere lengths are in bytes. Part names are quoted in messages through
 * ShownName, since they may be long or hold control characters.
 */
#include "entry_name_rules.h"

#include <cstddef>

#include "text_file.h"

namespace {

constexpr std::size_t kMaxPartUnits = 255;
constexpr std::size_t kMaxWindowsPathUnits = 32767;
constexpr std::size_t kWindowsLongPrefix = 4;  // "\\?\"

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) {
            return false;
        }
    }
    return true;
}

// UTF-16 units of valid UTF-8, or nothing.
std::optional<std::size_t> Utf16Units(std::string_view utf8) {
    const std::optional<std::u32string> text = DecodeUtf8Strict(utf8);
    if (!text) {
        return std::nullopt;
    }
    std::size_t units = 0;
    for (char32_t c : *text) {
        // A character past U+FFFF takes a surrogate pair, so "a" and one emoji at U+1F600 make 1 +
        // 2 = 3 units.
        units += c >= 0x10000 ? 2 : 1;
    }
    return units;
}

// `part` must not be empty, because back() is called on it. No fault also means that the part
// decoded as UTF-8, which EntryPathFault relies on.
std::optional<std::string> WindowsPartFault(const std::string& part) {
    if (IsWindowsDeviceName(part)) {
        return "a Windows device name";
    }
    if (part.back() == '.' || part.back() == ' ') {
        return "ends with a dot or a space, which Windows drops";
    }
    for (unsigned char c : part) {
        if (c < 0x20) {
            return "holds a control character";
        }
        if (std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos) {
            return std::string("holds '") + static_cast<char>(c) + "', which Windows refuses";
        }
    }
    const std::optional<std::size_t> units = Utf16Units(part);
    if (!units) {
        return "is not valid UTF-8";
    }
    if (*units > kMaxPartUnits) {
        return "is longer than 255 characters";
    }
    return std::nullopt;
}

}  // namespace

bool IsWindowsDeviceName(std::string_view name) {
    // Without a dot, find gives npos and the stem is the whole name. "con .txt" gives "con ", then
    // "con", which matches.
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (SameIgnoringCase(stem, device)) {
            return true;
        }
    }
    if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9') {
        return false;
    }
    return SameIgnoringCase(stem.substr(0, 3), "COM") || SameIgnoringCase(stem.substr(0, 3), "LPT");
}

std::string ShownName(std::string_view name) {
    constexpr std::size_t kShown = 200;
    std::size_t end = name.size();
    if (end > kShown) {
        // name[end] is the first byte left out: if a character starts at byte 199 and runs on into
        // byte 200, the cut moves back to 199.
        end = kShown;
        // Back to the first byte of a character, so that the cut leaves valid UTF-8 valid.
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
            --end;
        }
    }
    std::string shown;
    for (unsigned char c : name.substr(0, end)) {
        shown += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
    }
    if (end < name.size()) {
        shown += "...";
    }
    return shown;
}

std::optional<std::string> EntryPathFault(const std::vector<std::string>& parts,
                                          std::string_view targetDir, std::string_view sysstr) {
    const bool windows = sysstr == "Windows";
    const bool macos = sysstr == "Darwin";
    std::size_t length = 0;
    if (windows) {
        length = kWindowsLongPrefix + Utf16Units(targetDir).value_or(targetDir.size());
    } else {
        length = targetDir.size();
    }
    for (const std::string& part : parts) {
        if (windows) {
            if (auto fault = WindowsPartFault(part)) {
                return "\"" + ShownName(part) + "\" " + *fault;
            }
            // Safe to dereference, as WindowsPartFault has just refused what does not decode. The
            // 1 is the separator: "C:\a" with "b" and "c.txt" comes to 4 + 4 + 2 + 6 = 16.
            length += 1 + *Utf16Units(part);
        } else {
            if (part.size() > kMaxPartUnits) {
                return "\"" + ShownName(part) + "\" is longer than 255 bytes";
            }
            if (macos && !DecodeUtf8Strict(part)) {
                return "\"" + ShownName(part) + "\" is not valid UTF-8";
            }
            length += 1 + part.size();
        }
    }
    const std::size_t limit = windows ? kMaxWindowsPathUnits : macos ? 1023 : 4095;
    if (length > limit) {
        return "its path is longer than the system allows (" + std::to_string(length) + " of " +
               std::to_string(limit) + ")";
    }
    return std::nullopt;
}
