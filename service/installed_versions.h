// Which versions of the update tool, the firmware package and the driver lie in the install
// directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "update_state.h"

// ".exe" on Windows, ".app" everywhere else.
std::string UpdateToolExtension(const std::string& sysstr);

// The name of the first entry of `installDir`, in the order the file system lists them, whose
// name ends with the platform's extension and contains "Upgrade" (both case-sensitive).
// Throws std::filesystem::filesystem_error when the directory cannot be listed.
std::optional<std::string> FindUpdateToolEntry(const std::filesystem::path& installDir,
                                               const std::string& sysstr);

// Creates the install directory when it is missing and checks it when it is not
// (CreateInstallDirectory), then records the installed tool version, firmware package version
// and driver version in `state`. A missing source leaves its field as it was. Any other failure
// (a directory that cannot be created, used or listed, an unreadable file, a first line that is
// not UTF-8) throws; fields written before it keep their values.
void ReadInstalledVersions(const std::filesystem::path& installDir, const std::string& sysstr,
                           UpdateState& state);
