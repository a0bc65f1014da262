// Folder trees compared entry by entry and byte for byte, for checking what an update left in
// the install directory against what the catalogue holds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Copies `from` (a file or a folder with everything in it) to `to`, keeping permissions.
void CopyEntry(const std::filesystem::path& from, const std::filesystem::path& to);

// Every way `actual` differs from `expected`: entries missing or unexpected, of another kind,
// with other bytes, or runnable where the other is not. Empty when they are alike.
std::vector<std::string> TreeDifferences(const std::filesystem::path& expected,
                                         const std::filesystem::path& actual);
