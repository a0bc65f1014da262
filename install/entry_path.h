// The rule that keeps an archive entry inside the directory it is unpacked into.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The parts of an entry name taken as a path relative to the target directory: drives ("C:")
// at the start of any part are dropped, and empty, "." and ".." parts are removed. '/' always
// separates; '\\' too when `backslashSeparates` (Windows). No part is empty.
std::vector<std::string> ContainedEntryParts(std::string_view name, bool backslashSeparates);

// True when `path`, compared part by part and without asking the file system, lies below `dir`
// (and is not `dir` itself).
bool LiesLexicallyBelow(const std::filesystem::path& path, const std::filesystem::path& dir);
