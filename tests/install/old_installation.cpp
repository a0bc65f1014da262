/*
 * Builds on disk a small installation whose files each hold a known text, so that a test can tell
 * from the content which entries were kept, moved or replaced.
 */
#include "old_installation.h"

#include "temp_dir.h"
#include "zip_fixture.h"

void WriteOldInstallation(const std::filesystem::path& install) {
    WriteFile(install / "CP210x_VCP_Mac" / "version.txt", "5.0\n");
    WriteFile(install / "__MACOSX" / "._tool", "x");
    WriteFile(install / "img" / "old.png", "old picture");
    WriteFile(install / "intermediate" / "part.bin", "old part");
    WriteFile(install / "files" / "OTA_Device_Table", "old table");
    WriteFile(install / "DemoUpgrade-3.1.app" / "Contents" / "MacOS" / "tool", "old tool");
    // Packs the same tool text as the unpacked app above.
    WriteZip(install / "update.zip", {{"DemoUpgrade-3.1.app/Contents/MacOS/tool", "old tool"}});
    WriteFile(install / "stray.zip", "not unpacked by anyone");
    WriteFile(install / "Old.exe", "x");
    WriteFile(install / "lang.txt", "de\n");
    WriteFile(install / "readme.txt", "mine");
}
