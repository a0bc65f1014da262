/*
 * Derives the packaged resource folder from the executable's path, and settles for the current
 * directory when that folder holds no img.
 */
#include "resource_dir.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

// Where the package would keep its resources, judged from the executable's place alone.
fs::path PackagedResourceDirectory(const fs::path& executable, const std::string& sysstr) {
    const fs::path exeDir = executable.parent_path();
    if (sysstr == "Windows") {
        return exeDir;
    }
    if (exeDir.filename() == "MacOS" && exeDir.parent_path().filename() == "Contents") {
        return exeDir.parent_path() / "Resources";
    }
    // /usr/bin/tool gives /usr/share/coordinator-updater.
    return exeDir.parent_path() / "share" / "coordinator-updater";
}

}  // namespace

fs::path ResourceDirectory(const fs::path& executable, const fs::path& currentDir,
                           const std::string& sysstr) {
    const fs::path packaged = PackagedResourceDirectory(executable, sysstr);
    std::error_code ec;
    // With the error_code overload, a folder that cannot be examined counts as absent instead of
    // throwing.
    if (!executable.empty() && fs::is_directory(packaged / "img", ec)) {
        return packaged.lexically_normal();
    }
    return fs::absolute(currentDir).lexically_normal();
}
