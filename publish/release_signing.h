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
    // Key ids (as signature lines name them) that signed the manifests being replaced and are
    // meant to sign no more: the last step of a key rotation. Any other key dropped is refused.
    std::vector<std::string> retire;
    int expiresDays = 90;
    std::time_t now = std::time(nullptr);
};

inline constexpr int kMaxExpiryDays = 3650;

// The PEM text of the private release key in `file`, checked to be one. Throws PublishRefusal
// naming the file and what to give instead.
std::string ReadSigningKey(const std::filesystem::path& file);

// The key ids of the private keys `pems`, in order, as their signature lines name them.
std::vector<std::string> SigningKeyIds(const std::vector<std::string>& pems);

// The summary's lines on the keys: which sign (by key id), which were retired.
std::string SignerLines(const SigningOptions& options);

// The site path of the manifest of the platform `sysstr`.
std::string ManifestPath(const std::string& sysstr);

// The highest serial of the manifests in the published tree `out`; 0 when it has none. Throws
// PublishRefusal for a manifest it cannot read.
std::uint64_t PublishedSerial(const std::filesystem::path& out);

// The key ids that signed the manifests of the published tree `out`, sorted.
std::vector<std::string> PublishedSigners(const std::filesystem::path& out);

// Throws PublishRefusal unless `options` can sign: a serial above the previous tree's, an
// expiry from 1 to kMaxExpiryDays days, every key that signed the previous tree still signing
// or retired by name. Without keys, it refuses a serial or a previous tree, which only a signed
// release has: the maker forgot --key.
void CheckSigningOptions(const SigningOptions& options);

// `manifest` with its serial and expiry from `options`, signed by its keys.
std::string SignedManifest(ReleaseManifest manifest, const SigningOptions& options);

// Signs the manifests of the published tree `out` again with `options`'s keys, serial (above
// the tree's own when 0 is given: the next one) and expiry, replacing each in place. Returns a
// few lines for the maker. Throws PublishRefusal.
std::string Resign(const std::filesystem::path& out, SigningOptions options);
