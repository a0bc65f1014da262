// Unpacking a zip archive into a directory without any entry reaching outside it.
#pragma once

#include <filesystem>

#include "install_disk.h"

// Extracts every entry, in the archive's order, to the path that ContainedEntryParts gives it
// below `targetDir`. Missing directories are created and whatever stands at an entry's path is
// replaced. Entries recorded as symbolic links, and any whose joined path does not lie below
// `targetDir`, are skipped; an existing link on the way is replaced rather than followed, so
// nothing is written outside `targetDir`. Every change goes through `disk`. Throws ZipError for
// a damaged archive and DiskError for a file that cannot be written.
void ExtractArchive(const std::filesystem::path& archive, const std::filesystem::path& targetDir,
                    bool backslashSeparates, InstallDisk& disk = SystemDisk());

// Reads the archive whole, its directory and every entry's data against its checksum, and
// writes nothing; throws ZipError for the first fault found.
void CheckArchive(const std::filesystem::path& archive);
