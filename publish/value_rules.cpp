#include "value_rules.h"

#include "text_file.h"

namespace {

constexpr std::string_view kKeys[] = {"UpdateToolVersion", "UpdateToolUrl", "nV420PackageVersion",
                                      "nV420PackageUrl", "IntermediateUrl"};

// U+00EF U+00BB U+00BF in UTF-8.
constexpr std::string_view kMisreadMark = "\xC3\xAF\xC2\xBB\xC2\xBF";

std::string Shown(char c) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        return "a control character";
    }
    if (c == ' ') {
        return "a space";
    }
    return std::string("'") + c + "'";
}

}  // namespace

std::optional<std::string> ValueFault(std::string_view value, ValueKind kind) {
    if (value.empty()) {
        return std::string("is empty, which the updater takes for a value it did not find");
    }
    if (!DecodeUtf8Strict(value)) {
        return std::string("is not valid UTF-8, which makes the whole document unreadable");
    }
    for (char c : value) {
        std::string why;
        switch (c) {
            case ',':
                why = "cuts the value short there";
                break;
            case '"':
            case '{':
            case '}':
                why = "is removed from the document before it is read";
                break;
            case '\\':
                why = kind == ValueKind::Version ? "is no escape in a version, which keeps it"
                                                 : "is removed from every address";
                break;
            case ':':
                if (kind == ValueKind::Version) {
                    why = "ends a version";
                }
                break;
            default:
                if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
                    why = "stays in the value, where no installed version or address has it";
                }
        }
        if (!why.empty()) {
            return "holds " + Shown(c) + ", which " + why;
        }
    }
    for (std::string_view key : kKeys) {
        if (value.find(key) != std::string_view::npos) {
            return "holds \"" + std::string(key) +
                   "\", which makes the updater take it for that member";
        }
    }
    if (value.find(kMisreadMark) != std::string_view::npos) {
        return std::string("holds the characters U+00EF U+00BB U+00BF, which the updater removes");
    }
    return std::nullopt;
}
