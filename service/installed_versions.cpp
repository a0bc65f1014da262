#include "installed_versions.h"

#include "install_directory.h"
#include "latest_version.h"
#include "text_file.h"

namespace fs = std::filesystem;

namespace {

// The package version takes the characters at these positions of the table's first line,
// however long that line is; nothing after the last of them matters.
constexpr std::size_t kVersionPositions[] = {141, 143, 145, 147};
constexpr std::size_t kTableCharactersKept = 148;

// The driver version is only ever compared with the driver record's, which comes in an answer
// of at most kMaxAnswerSize bytes and so holds no more characters than that. One character
// more tells every longer line from any version the record can name.
constexpr std::size_t kDriverCharactersKept = kMaxAnswerSize + 1;

bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The three characters before the four-character extension. Names are counted in characters
// where they are UTF-8, which they are on every target; other bytes count one each.
std::string ToolVersionFromName(const std::string& name) {
    if (const auto chars = DecodeUtf8Strict(name)) {
        return EncodeUtf8(chars->substr(chars->size() - 7, 3));
    }
    return name.substr(name.size() - 7, 3);
}

std::string FirmwareVersionFromLine(const std::u32string& line) {
    std::u32string version;
    for (std::size_t pos : kVersionPositions) {
        if (pos < line.size()) {
            version.push_back(line[pos]);
        }
    }
    return EncodeUtf8(version);
}

// Joined as text rather than with operator/, so the name cannot replace the install directory
// (an absolute name) and an empty name leaves "version.txt" directly in the install directory.
// As UTF-8 text: a narrow path on Windows would read the name in the ANSI code page.
fs::path DriverVersionFile(const fs::path& installDir, const std::string& directory) {
    const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
    return fs::u8path(installDir.u8string() + sep + directory + sep + "version.txt");
}

}  // namespace

std::string UpdateToolExtension(const std::string& sysstr) {
    return sysstr == "Windows" ? ".exe" : ".app";
}

std::optional<std::string> FindUpdateToolEntry(const fs::path& installDir,
                                               const std::string& sysstr) {
    const std::string extension = UpdateToolExtension(sysstr);
    for (const auto& entry : fs::directory_iterator(installDir)) {
        const std::string name = entry.path().filename().u8string();
        if (EndsWith(name, extension) && name.find("Upgrade") != std::string::npos) {
            return name;
        }
    }
    return std::nullopt;
}

void ReadInstalledVersions(const fs::path& installDir, const std::string& sysstr,
                           UpdateState& state) {
    // Nothing is read from a folder that another account could have planted in.
    CreateInstallDirectory(installDir);
    if (const auto tool = FindUpdateToolEntry(installDir, sysstr)) {
        state.current_UpdateToolVersion = ToolVersionFromName(*tool);
    }
    const fs::path table = installDir / "files" / "OTA_Device_Table";
    if (fs::exists(table)) {
        state.current_nV420PackageVersion =
            FirmwareVersionFromLine(ReadFirstLineText(table, kTableCharactersKept));
    }
    const fs::path driver = DriverVersionFile(installDir, state.CP210x_VCP_DriverDirectory);
    if (fs::exists(driver)) {
        state.current_CP210x_VCP_DriverVersion =
            EncodeUtf8(ReadFirstLineText(driver, kDriverCharactersKept));
    }
}
