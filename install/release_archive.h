// An archive held to the verified release manifest before anything of it is used.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "release_manifest.h"

// Throws ManifestRefusal, naming the archive, unless `manifest` names `name` and `file` has the
// size and SHA-256 it gives.
void CheckReleaseArchive(const std::filesystem::path& file, const std::string& name,
                         const ReleaseManifest& manifest);

// The SHA-256 of `file` in lower-case hex. Throws ManifestRefusal when it cannot be read.
std::string FileSha256(const std::filesystem::path& file);

// The tool archive's digest that the last install recorded in `installDir`, or nothing when
// none stands there as RecordedToolDigestText writes it (also a link, or a file that cannot be
// read): what then lies at the top is not known to be that install's.
std::optional<std::string> RecordedToolDigest(const std::filesystem::path& installDir);

// The stored form of `sha256`: its hex digits and a line end.
std::string RecordedToolDigestText(const std::string& sha256);
