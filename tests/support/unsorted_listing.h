// Entries that the file system lists out of sorted order, for tests of "the first entry in
// listing order": a code that sorted the names, either way, would pick another one.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Makes entries in `dir` with `make`, named `nameOf(0)`, `nameOf(1)` and so on, until the
// first name the file system lists is neither the lowest nor the highest of them; gives the
// listing then. Throws when 64 entries did not get there.
std::vector<std::string> MakeUnsortedListing(
    const std::filesystem::path& dir, const std::function<std::string(int)>& nameOf,
    const std::function<void(const std::filesystem::path&)>& make);
