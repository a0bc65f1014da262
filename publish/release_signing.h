// The signed release manifests of a published tree: one per platform, beside its version
// document, written when the tree is published and again when it is re-signed.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "release_manifest.h"

struct SigningOptions {
    std::vector<std::string> keys;  // PEM texts of the private keys; empty: unsigned
    std::uint64_t serial = 0;
    // A tree published before, whose serials the new one must be above.
    std::optional<std::filesystem::path> previous;
    int expiresDays = 90;
    std::time_t now = std::time(nullptr);
};

inline constexpr int kMaxExpiryDays = 3650;

// The site path of the manifest of the platform `sysstr`.
std::string ManifestPath(const std::string& sysstr);

// The highest serial of the manifests in the published tree `out`; 0 when it has none. Throws
// PublishRefusal for a manifest it cannot read.
std::uint64_t PublishedSerial(const std::filesystem::path& out);

// Throws PublishRefusal unless `options` can sign: a serial above the previous tree's, an
// expiry from 1 to kMaxExpiryDays days.
void CheckSigningOptions(const SigningOptions& options);

// `manifest` with its serial and expiry from `options`, signed by its keys.
std::string SignedManifest(ReleaseManifest manifest, const SigningOptions& options);

// Signs the manifests of the published tree `out` again with `options`'s keys, serial (above
// the tree's own when 0 is given: the next one) and expiry, replacing each in place. Returns a
// few lines for the maker. Throws PublishRefusal.
std::string Resign(const std::filesystem::path& out, SigningOptions options);
