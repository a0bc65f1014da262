// A directory's names in the order the file system lists them, read with the system's own calls
// (readdir, FindFirstFileW) so that it is independent of the code under test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

std::vector<std::string> RawListing(const std::filesystem::path& dir);
