/*
 * Checks files by SHA-256, reading them in blocks so that memory use does not grow with their
 * size. A digest is either compared with a manifest entry or handed back to the caller. The digest
 * recorded in an install directory is recognised by rebuilding its stored form, so writing and
 * reading share one format.
 */
#include "release_archive.h"

#include <cstdint>
#include <fstream>
#include <vector>

#include "install_names.h"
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
    // The last, short block sets the stream's fail state yet still carries bytes, hence gcount:
    // 600 KiB arrives as 256, 256 and 88 KiB.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        const auto n = static_cast<std::size_t>(in.gcount());
        size += n;
        // Never more than the manifest's size is hashed: a file that grows is refused as it is.
        if (size > expected->size) {
            break;
        }
        hash.Update(block.data(), n);
    }
    if (size != expected->size || hash.Hex() != expected->sha256) {
        throw ManifestRefusal(
            file.u8string() + ": not the archive of the signed release (" +
            (size != expected->size ? "its size differs" : "its SHA-256 differs") + ")");
    }
}

std::string FileSha256(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw ManifestRefusal(file.u8string() + ": cannot be read to check it");
    }
    Sha256 hash;
    std::vector<char> block(256 * 1024);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        hash.Update(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    // A read error ends the loop just as the end of the file does; without this the digest of a
    // mere beginning would be returned.
    if (in.bad()) {
        throw ManifestRefusal(file.u8string() + ": cannot be read to check it");
    }
    return hash.Hex();
}

std::optional<std::string> RecordedToolDigest(const std::filesystem::path& installDir) {
    const std::filesystem::path file = installDir / kToolDigestName;
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() !=
        std::filesystem::file_type::regular) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    // A valid record has 65 bytes; the spare room lets a longer one show.
    std::string text(80, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    const std::string digest = text.substr(0, 64);
    // Equal only for 64 characters and one line end: "abc\n" becomes its own digest, whose stored
    // form has a second line end. A file that did not open leaves the text empty and fails here
    // too.
    if (in.bad() || text != RecordedToolDigestText(digest) ||
        digest.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return std::nullopt;
    }
    return digest;
}

std::string RecordedToolDigestText(const std::string& sha256) {
    return sha256 + "\n";
}
