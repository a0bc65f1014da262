/*
 * Holds a file to the size and SHA-256 that the manifest gives for a name, reading it block by
 * block so that a large archive never sits in memory whole.
 */
#include "release_archive.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include "sha256.h"

void CheckReleaseArchive(const std::filesystem::path& file, const std::string& name,
                         const ReleaseManifest& manifest) {
    const ManifestArchive* expected = manifest.Find(name);
    if (!expected) {
        throw ManifestRefusal(file.u8string() + ": not an archive of the signed release");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw ManifestRefusal(file.u8string() + ": cannot be read to check it");
    }
    Sha256 hash;
    std::uint64_t size = 0;
    std::vector<char> block(256 * 1024);
    // The last, short block makes read() fail but still leaves its bytes counted in gcount(), so
    // it is hashed too.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        const auto n = static_cast<std::size_t>(in.gcount());
        size += n;
        // Never more than the manifest's size is hashed: a file that grows is refused as it is.
        if (size > expected->size) {
            break;
        }
        hash.Update(block.data(), n);
    }
    // Size is compared first: after the early break the hash covers only part of the file, and
    // Hex() is then not called.
    if (size != expected->size || hash.Hex() != expected->sha256) {
        throw ManifestRefusal(
            file.u8string() + ": not the archive of the signed release (" +
            (size != expected->size ? "its size differs" : "its SHA-256 differs") + ")");
    }
}
