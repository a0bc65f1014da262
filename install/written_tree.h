// What an install wrote below the install directory, as the platforms that flush each file and
// directory of it one by one need it (macOS), and nothing else: opening a file that the install
// did not write, one of the user's or of the old installation's, could only fail an install
// that did nothing to it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The files and directories at and below the entries `written` (names at the top of
// `installDir`, as the install created or replaced them), links not followed and left out, then
// the backup directory and `installDir` itself, whose names the install changed. A written
// entry that is gone (an archive, unpacked and removed) is left out. Throws DiskError when a
// written directory cannot be listed.
std::vector<std::filesystem::path> WrittenTree(const std::filesystem::path& installDir,
                                               const std::vector<std::string>& written);
