// The rule that keeps an archive entry inside the directory it is unpacked into.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The parts of an entry name taken as a path relative to the target directory: a leading drive
// ("C:") and leading separators are dropped, and empty, "." and ".." parts are removed. '/'
// always separates; '\\' too when `backslashSeparates` (Windows). No part is empty.
std::vector<std::string> ContainedEntryParts(std::string_view name, bool backslashSeparates);
