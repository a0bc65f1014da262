// The judgement of an archive whole, as it lies on disk, before anything is made of it: the
// install stage's check, which the download also asks of an archive it put together from
// several answers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "release_manifest.h"

// In a signed release, the archive must be the one the manifest names `name`, of its size and
// SHA-256 (else NotTheSignedArchive); then every entry must read whole against its CRC, by
// "unzip -t" run in `workDir` when `withUnzip` (unzip unpacks it, so unzip judges it: it reads
// methods that libzip does not), else by libzip (ZipError).
void CheckArchiveWhole(const std::filesystem::path& file, const std::string& name,
                       const std::optional<ReleaseManifest>& manifest, bool withUnzip,
                       const std::filesystem::path& workDir);
