// The written tree read again as a client reads it: the documents with the updater's own
// readers, the archives with its own checks and unpacked as it unpacks them, and the versions
// read from what they unpack with its own reading of an install directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "driver_record.h"
#include "release_description.h"
#include "update_state.h"

// What one platform's documents were written to say.
struct PublishedPlatform {
    PlatformDescription description;
    std::string toolName;         // the one entry the tool's archive unpacks
    UpdateState versionDocument;  // the five fields of the version document
    DriverRecord driverRecord;
};

// Checks the tree in `site` (its paths as the web server answers them) against `platforms`,
// whose archive addresses all begin with `base` followed by '/'. `scratch` is an empty folder
// for the unpacked archives. Throws PublishRefusal naming the file below `shownSite` and what
// the updater would read instead.
void ReadBack(const std::filesystem::path& site, const std::string& shownSite,
              const std::string& base, const std::vector<PublishedPlatform>& platforms,
              const std::filesystem::path& scratch);
