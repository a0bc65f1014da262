// What the publishing roads share, on Linux and under Wine: release 2 of the demo catalogue laid
// out as a maker's release folder for one platform, coordinator-publish run on it, and what
// nginx's access log must show after the first run and after the second.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "updater_session.h"

struct ReleasePlatform {
    std::string key;        // "windows" or "macos", the release folder's and description's name
    std::string tool;       // the update tool's entry name
    std::string driver;     // the driver folder's name
    std::string installer;  // the driver's installer, in that folder
};

// The two platforms' releases as the demo catalogue's maker lays them out; outside Windows this
// machine's updater stands in for the macOS one.
inline const ReleasePlatform kMacos = {"macos", "CoordinatorUpgrade-1.1.app", "CP210x_VCP_Mac",
                                       "CP210x_VCP_Installer.pkg"};
inline const ReleasePlatform kWindows = {"windows", "CoordinatorUpgrade-1.1.exe",
                                         "CP210x_VCP_Windows", "CP210xVCPInstaller_x64.exe"};

// The release folder, described for nginx on 127.0.0.1:`paths.port` with the test certificates.
void MakeRelease(const SessionPaths& paths, const ReleasePlatform& platform,
                 const std::filesystem::path& release);

// Runs coordinator-publish on `release` into `out`, signed by `releaseKey` as serial 1, with
// `options` besides, its output kept in `logs`; the empty text when it succeeded, else what it
// said.
std::string Publish(const std::filesystem::path& release, const std::filesystem::path& out,
                    const std::filesystem::path& logs, const std::filesystem::path& releaseKey,
                    const std::vector<std::string>& options = {"--one-platform"});

// What the install directory holds once the release is installed: the packages, the tool and
// the driver, and the release serial.
void CopyInstalledRelease(const std::filesystem::path& release, const ReleasePlatform& platform,
                          const std::filesystem::path& expected);

// Outside Windows the tool's archive stays beside the installation, with the digest the install
// records of it: adds both, as `published` serves the archive, to `expected`.
void AddLeftoverToolArchive(const std::filesystem::path& published,
                            const std::filesystem::path& expected);

std::vector<std::string> LogLines(const std::filesystem::path& log);
std::string Joined(const std::vector<std::string>& lines);

// The first run's requests: each of the four archives sized and then downloaded, all answered,
// and the driver request, naming `platformSystem`, answered.
void ExpectFirstRunRequests(const std::vector<std::string>& lines,
                            const std::string& platformSystem);

// The requests after the first `firstCount`: some, and none for an archive.
void ExpectNoArchiveRequested(const std::filesystem::path& accessLog, std::size_t firstCount);
