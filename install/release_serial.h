// The reserved file in which the install directory keeps the highest release serial installed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The serial stored in `installDir`, or nothing when no signed release was installed there.
// Throws ManifestRefusal for a file that is not a serial as InstalledSerialText writes it: the
// disk is no more trusted than the network.
std::optional<std::uint64_t> ReadInstalledSerial(const std::filesystem::path& installDir);

// The stored form of `serial`: its decimal digits and a line end.
std::string InstalledSerialText(std::uint64_t serial);
