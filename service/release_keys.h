// The release keys built into the program from UPDATER_RELEASE_KEYS, and the setting's other
// half: the lowest serial that a fresh installation accepts.
#pragma once

#include <cstdint>
#include <vector>

#include "release_signature.h"

// The PEM text of the keys file; empty in a build that installs unsigned releases.
extern const char kReleaseKeysPem[];

// The keys, read once. Empty when the build has none.
const std::vector<ReleaseKey>& BuiltInReleaseKeys();

std::uint64_t BuiltInMinReleaseSerial();
