#include "entry_path.h"

#include <cctype>

std::vector<std::string> ContainedEntryParts(std::string_view name, bool backslashSeparates) {
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
        name.remove_prefix(2);
    }
    const auto isSeparator = [&](char c) { return c == '/' || (backslashSeparates && c == '\\'); };
    std::vector<std::string> parts;
    std::string part;
    const auto endPart = [&] {
        if (!part.empty() && part != "." && part != "..") {
            parts.push_back(part);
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
