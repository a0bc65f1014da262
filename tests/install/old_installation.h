// The old installation the install tests start from: every kind of entry a plan removes or
// keeps, "lang.txt" and a file of the user's own among them.
#pragma once

#include <filesystem>

void WriteOldInstallation(const std::filesystem::path& install);
