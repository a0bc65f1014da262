#include "release_check.h"

namespace {

// Both times come from outside (the manifest's from the maker, the clock from the device), so
// their difference is taken where it cannot overflow: unsigned, and only when `now` is later.
bool ExpiredBeyondSkew(std::time_t now, std::int64_t expires) {
    if (static_cast<std::int64_t>(now) <= expires) {
        return false;
    }
    const std::uint64_t late = static_cast<std::uint64_t>(static_cast<std::int64_t>(now)) -
                               static_cast<std::uint64_t>(expires);
    return late > static_cast<std::uint64_t>(kExpirySkew);
}

}  // namespace

ReleaseManifest CheckedManifest(std::string_view file, const ReleaseTrust& trust) {
    ReleaseManifest manifest = ParseManifestBody(VerifiedManifestBody(file, trust.keys));
    if (manifest.platform != trust.platform) {
        throw ManifestRefusal("release manifest: for " + manifest.platform + ", not for " +
                              trust.platform);
    }
    // The build's minimum holds on an installation too: one made by an older updater may carry
    // a serial that this build was made to refuse.
    const bool installedHigher = trust.installedSerial && *trust.installedSerial > trust.minSerial;
    const std::uint64_t lowest = installedHigher ? *trust.installedSerial : trust.minSerial;
    if (manifest.serial < lowest) {
        throw ManifestRefusal("release manifest: serial " + std::to_string(manifest.serial) +
                              " is older than " + std::to_string(lowest) +
                              (installedHigher ? ", the one installed" : ", the lowest allowed"));
    }
    if (ExpiredBeyondSkew(trust.now, manifest.expires)) {
        throw ManifestRefusal("release manifest: expired");
    }
    return manifest;
}

std::string ManifestPlatform(const std::string& sysstr) {
    return sysstr == "Windows" ? kManifestWindows : kManifestMac;
}
