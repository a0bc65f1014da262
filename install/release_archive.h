// An archive held to the verified release manifest before anything of it is used.
#pragma once

#include <filesystem>
#include <string>

#include "release_manifest.h"

// Throws ManifestRefusal, naming the archive, unless `manifest` names `name` and `file` has the
// size and SHA-256 it gives.
void CheckReleaseArchive(const std::filesystem::path& file, const std::string& name,
                         const ReleaseManifest& manifest);
