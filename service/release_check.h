// What the check demands of a release manifest once its signature verified: this platform, a
// serial that does not go back, and a date before its expiry.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "release_manifest.h"
#include "release_signature.h"

// Clocks of devices and of the maker's build server disagree by this much at most.
inline constexpr std::time_t kExpirySkew = 24 * 3600;

struct ReleaseTrust {
    std::vector<ReleaseKey> keys;  // none: the build installs unsigned releases
    std::string platform;          // kManifestWindows or kManifestMac
    // The highest serial installed, or nothing for a fresh installation, which takes minSerial.
    std::optional<std::uint64_t> installedSerial;
    std::uint64_t minSerial = 0;
    std::time_t now = 0;
    // Why the keys built in could not be read; then nothing is trusted, signed or not.
    std::string keysFault;
};

// The program's own keys cannot be read: a fault of this computer's copy of the updater, which
// asking the service again cannot cure.
class ReleaseKeysUnreadable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The manifest that `file` holds, verified and read. Throws ManifestRefusal.
ReleaseManifest CheckedManifest(std::string_view file, const ReleaseTrust& trust);

// The platform name that `sysstr`'s documents carry.
std::string ManifestPlatform(const std::string& sysstr);
