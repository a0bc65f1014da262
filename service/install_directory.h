// Making the install directory when it is missing. On Windows every folder made here gets an
// access list of its own instead of the one it would inherit from its parent: the root of C:
// lets every signed-in account change what is made in it, so a folder made there would let any
// account plant a program or a library beside the signed update tool.
#pragma once

#include <filesystem>

// Creates `dir` and its missing parents. Folders that exist already are left as they are.
// Throws std::filesystem::filesystem_error, carrying the system's reason, when a folder cannot
// be made.
void CreateInstallDirectory(const std::filesystem::path& dir);
