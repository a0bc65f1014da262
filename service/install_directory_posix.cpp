#include "install_directory.h"

// The install directory lies in the user's home, whose own permissions keep other accounts out;
// nothing there is held.
HeldFolders CreateInstallDirectory(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    return nullptr;
}

HeldFolders CheckInstallDirectory(const std::filesystem::path&) {
    return nullptr;
}
