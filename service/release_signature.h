// Ed25519 signatures over release manifests: the keys, as PEM files hold them, signing, and the
// verification that hands on the signed bytes only when a key the updater holds signed them.
//
// A manifest's file is its body followed by one or more signature lines, each exactly
//   "signature " KEY-ID " " SIGNATURE "\n"
// with KEY-ID the first 8 bytes of the SHA-256 of the raw 32-byte public key and SIGNATURE the
// 64-byte Ed25519 signature of the body, both in lower-case hex. One line per key lets a manifest
// be read by updaters that hold the old key and by those that hold the new one during a rotation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kMaxSignatures = 16;

struct ReleaseKey {
    std::string id;   // 16 lower-case hex digits
    std::string raw;  // the 32 bytes of the public key
};

// Every public key in `pem` ("-----BEGIN PUBLIC KEY-----" blocks, as `openssl pkey -pubout`
// writes them), in order. Throws std::runtime_error for a block that is not an Ed25519 public
// key, for a text without any, and for a text that holds a private key anywhere, saying how to
// get the public half.
std::vector<ReleaseKey> ReadReleaseKeys(std::string_view pem);

// `key` as a PEM public key block, as `openssl pkey -pubout` writes it.
std::string PublicKeyPem(const ReleaseKey& key);

// The public half of an Ed25519 private key in `privatePem`, as `openssl genpkey -algorithm
// ed25519` writes it. Throws std::runtime_error.
ReleaseKey PublicHalf(std::string_view privatePem);

// `body` followed by one signature line for each private key. Throws std::runtime_error for a
// key that is not an Ed25519 private key.
std::string SignManifest(std::string_view body, const std::vector<std::string>& privatePems);

// The signed body of the manifest file `file`, when one of its signatures is by one of `keys`
// and verifies. Throws ManifestRefusal otherwise, with the reason in one line.
std::string_view VerifiedManifestBody(std::string_view file, const std::vector<ReleaseKey>& keys);
