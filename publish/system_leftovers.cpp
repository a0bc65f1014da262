#include "system_leftovers.h"

#include <algorithm>

bool IsSystemLeftover(const std::string& name) {
    // Explorer writes its two in either case, and Windows' file systems do not tell them apart.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return name == ".DS_Store" || name == "__MACOSX" ||
           (name.size() > 2 && name.compare(0, 2, "._") == 0) || lower == "thumbs.db" ||
           lower == "desktop.ini";
}
