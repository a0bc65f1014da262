// The release keys built into the program from UPDATER_RELEASE_KEYS, and the setting's other
// half: the lowest serial that the check accepts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "release_signature.h"

// The PEM text of the keys file; empty in a build that installs unsigned releases.
extern const char kReleaseKeysPem[];

// The keys of a PEM text, or why it cannot give them: the build checked the file, so a fault
// here means a damaged program, which must check nothing rather than run without keys.
struct BuiltInKeys {
    std::vector<ReleaseKey> keys;  // empty with no fault: the build installs unsigned releases
    std::string fault;
};

// Never throws.
BuiltInKeys ReadBuiltInKeys(const char* pem);

// ReadBuiltInKeys of kReleaseKeysPem, read once.
const BuiltInKeys& BuiltInReleaseKeys();

std::uint64_t BuiltInMinReleaseSerial();
