/*
 * Builds a small, complete release on disk for tests to publish as it is or to spoil first.
 * WriteRelease lays out the description, the firmware, the intermediate files and a folder for
 * each platform, with its JSON from Description and the table's first line from TableLine. Tests
 * also call these two helpers directly to replace one file with a variant.
 */
#include "release_fixture.h"

#include "noise.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

std::string TableLine(const std::string& version) {
    std::string line = "nV420 OTA device table;format 3;";
    line.resize(141, ' ');
    for (char c : version) {
        line += c;
        line += '.';
    }
    // Drops the dot after the last character; an empty version would lose a padding space instead.
    line.pop_back();
    return line + ";end of header";
}

// The last character must close the outer object: tests cut it off to append an "edge" member.
// `base` is inserted without escaping.
std::string Description(const std::string& base) {
    return R"({"base":")" + base + R"(",)" +
           R"("windows":{"driver":{"directory":"CP210x_VCP_Windows","installer":"Setup_x64.exe"}},)" +
           R"("macos":{"driver":{"directory":"CP210x_VCP_Mac","installer":"Installer.pkg"}}})";
}

void WriteRelease(const fs::path& folder) {
    WriteFile(folder / "publish.json", Description());
    WriteFile(folder / "files" / "OTA_Device_Table",
              TableLine("2050") + "\r\ndevice;image\r\ncoordinator;coordinator.ota\r\n");
    // Bytes that deflate poorly, so that an archive's middle lies inside a file's data.
    WriteFile(folder / "files" / "coordinator.ota", Noise(40000, 1));
    WriteFile(folder / "intermediate" / "boot" / "bootloader.bin", Noise(3000, 2));
    WriteFile(folder / "intermediate" / "README.txt", "flashed before the firmware\n");

    WriteFile(folder / "windows" / kWindowsTool, "MZ" + Noise(5000, 3));
    WriteFile(folder / "windows" / kWindowsDriver / "version.txt", "6.1.0\r\n");
    WriteFile(folder / "windows" / kWindowsDriver / "Setup_x64.exe", "MZ" + Noise(2000, 4));

    const fs::path program =
        folder / "macos" / kMacTool / "Contents" / "MacOS" / "CoordinatorUpgrade";
    WriteFile(program, "#!/bin/sh\necho Coordinator Upgrade 1.1\n");
    // A bundle program without its run bit is refused; `add` keeps the other permissions.
    fs::permissions(program, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    WriteFile(folder / "macos" / kMacTool / "Contents" / "Info.plist", "<plist/>\n");
    WriteFile(folder / "macos" / kMacDriver / "version.txt", "6.1.0\n");
    WriteFile(folder / "macos" / kMacDriver / "Installer.pkg", Noise(2000, 5));
}
