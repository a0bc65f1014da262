// Reading a small file that the program wrote itself but that anyone with access to the folder
// could have changed: only a regular file, never through a link, and never more than a limit.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

// The whole content of `file` when it is a regular file (not a link, a directory, a device or
// a FIFO) of at most `limit` bytes, checked and read through one open handle; nothing
// otherwise, also when it cannot be opened or read.
std::optional<std::string> ReadSmallRegularFile(const std::filesystem::path& file,
                                                std::size_t limit);
