#include "entry_path.h"

#include <cctype>

namespace {

// On Windows a part that starts with a drive, joined to a path, replaces the whole path:
// "install" / "D:x" is "D:x". A drive may follow a drive ("C:D:x"), so all of them go.
std::string_view WithoutDrives(std::string_view part) {
    while (part.size() >= 2 && part[1] == ':' &&
           std::isalpha(static_cast<unsigned char>(part[0]))) {
        part.remove_prefix(2);
    }
    return part;
}

}  // namespace

std::vector<std::string> ContainedEntryParts(std::string_view name, bool backslashSeparates) {
    const auto isSeparator = [&](char c) { return c == '/' || (backslashSeparates && c == '\\'); };
    std::vector<std::string> parts;
    std::string part;
    const auto endPart = [&] {
        const std::string_view kept = WithoutDrives(part);
        if (!kept.empty() && kept != "." && kept != "..") {
            parts.emplace_back(kept);
        }
        part.clear();
    };
    for (char c : name) {
        if (isSeparator(c)) {
            endPart();
        } else {
            part.push_back(c);
        }
    }
    endPart();
    return parts;
}

bool LiesLexicallyBelow(const std::filesystem::path& path, const std::filesystem::path& dir) {
    // Normal forms, so that "dir/a/../../x" counts as outside; the result is empty when the two
    // differ in drive or in being absolute.
    const std::filesystem::path relative =
        path.lexically_normal().lexically_relative(dir.lexically_normal());
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}
