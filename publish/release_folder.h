// The maker's release folder, checked against what the updater will make of it before anything
// is written:
//
//   publish.json          the description (release_description.h)
//   files/                the firmware package, holding "OTA_Device_Table"
//   intermediate/         the intermediate package
//   windows/              for a Windows release: the update tool ("...Upgrade....exe") and the
//                         driver folder that publish.json names, holding "version.txt"
//   macos/                the same for macOS: the tool is a ".app" bundle
//
// Nothing else may stand in it, so that what is published is exactly what was looked at; what an
// operating system leaves behind is skipped, except inside the macOS bundle, where it is refused.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "release_description.h"

struct PlatformRelease {
    PlatformDescription description;
    std::string toolName;       // the update tool's entry in the platform's folder
    std::string toolVersion;    // as the updater reads it from that name
    std::string driverVersion;  // as the updater reads it from "version.txt"
};

struct Release {
    std::filesystem::path folder;
    ReleaseDescription description;
    std::string firmwareVersion;  // as the updater reads it from "OTA_Device_Table"
    std::vector<PlatformRelease> platforms;
    // What operating systems left in the release (system_leftovers.h), relative to `folder`,
    // which is not published.
    std::vector<std::string> skipped;
};

// The install directory whose entry-name limits a platform's archives are checked against:
// Windows' fixed one, and on macOS one in a home folder of a usual length.
std::string CheckedInstallDirectory(const std::string& sysstr);

// Reads the release in `folder` with the updater's own readers and checks it. Throws
// PublishRefusal naming the file, relative to `folder`, and the rule it breaks.
Release ReadRelease(const std::filesystem::path& folder);
