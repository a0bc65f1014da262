// The signed release manifest: what the maker states about one platform's release (its serial,
// its expiry, the hashes of the documents served and of every archive they name), its canonical
// bytes, and the strict reading of them. Signatures and keys are in release_signature.h; a body
// reaches ParseManifestBody only once a signature over it was verified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The one format version this updater reads; the first line of every manifest names it. The
// format grows without a new version by lines of new keywords, which a reader of this version
// skips (ManifestBody keeps them, so the signed bytes stay whole); a change that such a reader
// would misread takes a new version, which it refuses.
inline constexpr int kManifestFormat = 1;
// The manifest's whole file, signatures included, is never longer.
inline constexpr std::size_t kMaxManifestSize = 64 * 1024;
inline constexpr std::size_t kMaxManifestArchives = 64;

// The platform names a manifest carries: the Windows documents, and those of every other
// system, which the updater reads from the Mac addresses.
inline constexpr char kManifestWindows[] = "Windows";
inline constexpr char kManifestMac[] = "macOS";

struct ManifestArchive {
    std::string name;  // as the updater stores it: "update.zip", "files.zip", DRIVER ".zip"...
    std::uint64_t size = 0;
    std::string sha256;   // 64 lower-case hex digits
    std::string version;  // the version that the documents give for it

    bool operator==(const ManifestArchive& o) const {
        return name == o.name && size == o.size && sha256 == o.sha256 && version == o.version;
    }
};

// A line of a later revision of the format, whose keyword this reader does not know.
struct SkippedManifestLine {
    std::size_t after = 0;  // how many lines this reader knows stand before it, the first included
    std::string text;       // without its line feed

    bool operator==(const SkippedManifestLine& o) const {
        return after == o.after && text == o.text;
    }
};

struct ReleaseManifest {
    std::string platform;
    std::uint64_t serial = 0;  // grows with every release and every re-signing
    std::int64_t expires = 0;  // seconds since 1970-01-01 UTC
    std::string versionDocumentSha256;
    std::string driverRecordSha256;
    std::vector<ManifestArchive> archives;  // sorted by name, each name once
    // Read past and written back where they stood; nothing here acts on them.
    std::vector<SkippedManifestLine> skipped;

    const ManifestArchive* Find(std::string_view name) const;
};

// A manifest that did not come from the maker as it is: badly signed, unreadable, for another
// platform, rolled back or expired. The text says which in one line.
class ManifestRefusal : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The canonical bytes of `manifest`, the ones that are signed. Archives are written in name
// order whatever their order in `manifest`. Names and versions may hold any bytes: those that
// would end a field or a line stand percent-encoded.
std::string ManifestBody(ReleaseManifest manifest);

// Reads canonical bytes back; anything else, even bytes that would give the same manifest
// written differently, throws ManifestRefusal. A line whose keyword is not one of this format's
// is skipped, anywhere after the first line, when it is printable ASCII and its keyword is made of
// lower-case letters, digits and '-'.
ReleaseManifest ParseManifestBody(std::string_view body);
