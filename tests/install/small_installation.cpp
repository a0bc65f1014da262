/*
 * Writes a few small files as an installation, and lists an install directory without its staging
 * entries.
 */
#include "small_installation.h"

#include "install_names.h"
#include "temp_dir.h"
#include "tree_snapshot.h"

namespace fs = std::filesystem;

Tree InstallTree(const fs::path& install) {
    Tree tree = Snapshot(install);
    for (auto it = tree.begin(); it != tree.end();) {
        // The prefix match drops the folder and all paths below it; erase hands back the next
        // valid iterator.
        it = it->first.rfind(kStagingName, 0) == 0 ? tree.erase(it) : std::next(it);
    }
    return tree;
}

void WriteSmallInstallation(const fs::path& install) {
    WriteFile(install / "CP210x_VCP_Mac" / "version.txt", "5.0\n");
    WriteFile(install / "files" / "OTA_Device_Table", "old table");
    WriteFile(install / "intermediate" / "part.bin", "old part");
    WriteFile(install / "DemoUpgrade-3.1.app" / "Contents" / "MacOS" / "tool", "old tool");
    WriteFile(install / "lang.txt", "da\n");
}
