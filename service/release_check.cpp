/*
 * Turns a signed manifest file into a ReleaseManifest that may be acted on: the signature is
 * verified before anything is parsed, then platform, serial and expiry are held against
 * ReleaseTrust, and any failed step throws.
 */
#include "release_check.h"

ReleaseManifest CheckedManifest(std::string_view file, const ReleaseTrust& trust) {
    ReleaseManifest manifest = ParseManifestBody(VerifiedManifestBody(file, trust.keys));
    if (manifest.platform != trust.platform) {
        throw ManifestRefusal("release manifest: for " + manifest.platform + ", not for " +
                              trust.platform);
    }
    // An installed serial replaces minSerial altogether; an equal serial passes, so the installed
    // release can be checked again.
    const std::uint64_t lowest = trust.installedSerial.value_or(trust.minSerial);
    if (manifest.serial < lowest) {
        throw ManifestRefusal(
            "release manifest: serial " + std::to_string(manifest.serial) + " is older than " +
            std::to_string(lowest) +
            (trust.installedSerial ? ", the one installed" : ", the lowest allowed"));
    }
    // Exactly 86400 seconds past the expiry still passes, one second more does not.
    if (trust.now > manifest.expires && trust.now - manifest.expires > kExpirySkew) {
        throw ManifestRefusal("release manifest: expired");
    }
    return manifest;
}

std::string ManifestPlatform(const std::string& sysstr) {
    return sysstr == "Windows" ? kManifestWindows : kManifestMac;
}
