// The reserved file in which the install directory keeps the highest release serial installed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The serial stored in `installDir`, or nothing when no signed release was installed there: only
// a name that is not there at all means that. Throws TextFileError (text_file.h) for anything
// else that stands there (a link, even one that leads nowhere, a folder, a file this user cannot
// read) and for a file that is not a serial as InstalledSerialText writes it: taking such a file
// for a fresh installation would let the floor fall to the build's minimum.
std::optional<std::uint64_t> ReadInstalledSerial(const std::filesystem::path& installDir);

// The stored form of `serial`: its decimal digits and a line end.
std::string InstalledSerialText(std::uint64_t serial);
