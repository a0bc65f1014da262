#include "release_signing.h"

#include <fstream>
#include <sstream>

#include "publish_refusal.h"
#include "published_tree.h"
#include "release_signature.h"

namespace fs = std::filesystem;

namespace {

// The body of a manifest that this command wrote: its own output, read back by the maker's
// machine, so its signatures are not checked here; the updater checks them.
ReleaseManifest ReadPublished(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t signature = text.find("\nsignature ");
    try {
        return ParseManifestBody(std::string_view(text).substr(
            0, signature == std::string::npos ? text.size() : signature + 1));
    } catch (const ManifestRefusal& e) {
        throw PublishRefusal(file.u8string(), e.what());
    }
}

std::vector<fs::path> Manifests(const fs::path& out) {
    std::vector<fs::path> files;
    for (const char* sysstr : {"Windows", "Darwin"}) {
        const fs::path file = out / kSiteFolder / fs::u8path(ManifestPath(sysstr).substr(1));
        if (fs::is_regular_file(file)) {
            files.push_back(file);
        }
    }
    return files;
}

}  // namespace

std::string ManifestPath(const std::string& sysstr) {
    return VersionDocumentPath(sysstr) + ".sig";
}

std::uint64_t PublishedSerial(const fs::path& out) {
    std::uint64_t serial = 0;
    for (const fs::path& file : Manifests(out)) {
        serial = std::max(serial, ReadPublished(file).serial);
    }
    return serial;
}

void CheckSigningOptions(const SigningOptions& options) {
    if (options.keys.empty()) {
        return;
    }
    if (options.serial == 0) {
        throw PublishRefusal("--serial", "a signed release needs a serial above 0");
    }
    if (options.previous) {
        if (!fs::is_directory(*options.previous)) {
            throw PublishRefusal(options.previous->u8string(), "not a published tree");
        }
        const std::uint64_t previous = PublishedSerial(*options.previous);
        if (options.serial <= previous) {
            throw PublishRefusal("--serial", std::to_string(options.serial) +
                                                 " is not above the previous release's " +
                                                 std::to_string(previous));
        }
    }
    if (options.expiresDays < 1 || options.expiresDays > kMaxExpiryDays) {
        throw PublishRefusal("--expires",
                             "give from 1 to " + std::to_string(kMaxExpiryDays) + " days");
    }
}

std::string SignedManifest(ReleaseManifest manifest, const SigningOptions& options) {
    manifest.serial = options.serial;
    manifest.expires = options.now + std::time_t{options.expiresDays} * 24 * 3600;
    return SignManifest(ManifestBody(manifest), options.keys);
}

std::string Resign(const fs::path& out, SigningOptions options) {
    const std::vector<fs::path> files = Manifests(out);
    if (files.empty()) {
        throw PublishRefusal(out.u8string(), "holds no release manifest to sign again");
    }
    if (options.keys.empty()) {
        throw PublishRefusal("--resign", "needs --key");
    }
    const std::uint64_t serial = PublishedSerial(out);
    if (options.serial == 0) {
        options.serial = serial + 1;
    }
    options.previous = out;
    CheckSigningOptions(options);
    // Every manifest is signed before any is replaced, so a key that fails changes nothing.
    std::vector<std::string> signedFiles;
    for (const fs::path& file : files) {
        signedFiles.push_back(SignedManifest(ReadPublished(file), options));
    }
    std::ostringstream summary;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path next = fs::path(files[i]).concat(".new");
        {
            std::ofstream o(next, std::ios::binary);
            o << signedFiles[i];
            o.close();
            if (!o) {
                throw std::runtime_error(next.u8string() + ": cannot be written");
            }
        }
        fs::rename(next, files[i]);
        summary << "re-signed " << files[i].u8string() << ": serial " << options.serial
                << ", expires in " << options.expiresDays << " days\n";
    }
    return summary.str();
}
