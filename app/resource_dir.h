// Where the program's own resources (the img folder, the language file) lie.
#pragma once

#include <filesystem>
#include <string>

// The package's resource folder when the program runs packaged, else `currentDir` made
// absolute. Packaged means: inside a macOS bundle (Contents/MacOS/<exe> beside
// Contents/Resources), installed on Linux (<exe dir>/../share/coordinator-updater), or on
// Windows beside the executable; in each case only when that folder holds "img".
std::filesystem::path ResourceDirectory(const std::filesystem::path& executable,
                                        const std::filesystem::path& currentDir,
                                        const std::string& sysstr);
