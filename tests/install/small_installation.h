// A small installation for the install stage's tests on a real file system, and what the stage
// may be judged by: the install directory without the staging folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>

using Tree = std::map<std::string, std::string>;

// The install directory's tree as Snapshot() gives it, the staging folder left out.
Tree InstallTree(const std::filesystem::path& install);

// An installation of every part, each file of a few bytes.
void WriteSmallInstallation(const std::filesystem::path& install);
