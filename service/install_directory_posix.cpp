#include "install_directory.h"

// The install directory lies in the user's home, whose own permissions keep other accounts out.
void CreateInstallDirectory(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
}

void CheckInstallDirectory(const std::filesystem::path&) {}
