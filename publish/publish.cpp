/*
 * Publishes a release folder as a tree ready to serve. Publish checks the options and the release
 * before it creates anything, then writes everything into a Staging folder, reads the site back
 * and only then renames the folder to the output, so a failure before that leaves no output.
 * Within a platform the order is fixed by what each part contains: archives first, because the
 * documents hold their addresses, then the documents, because the signed manifest holds their
 * digests. TreeWriter keeps each archive's digest by address for that manifest.
 */
#include "publish.h"

#include <sys/stat.h>
// mkdtemp: <stdlib.h> declares it by POSIX, <unistd.h> on macOS.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>

#include "archive_writer.h"
#include "nginx_edge_block.h"
#include "nginx_server_block.h"
#include "publish_refusal.h"
#include "published_tree.h"
#include "read_back.h"
#include "release_check.h"
#include "release_folder.h"
#include "release_signature.h"
#include "release_signing.h"
#include "service_documents.h"
#include "sha256.h"
#include "value_rules.h"

namespace fs = std::filesystem;

namespace {

// Hex digits of the archive's SHA-256 that name its folder: an address that changes whenever
// the bytes do, so a cache never serves an old archive under a new version document.
constexpr std::size_t kDigestDigits = 16;

// The whole SHA-256, for the release manifest, and the size.
struct Digest {
    std::string sha256;
    std::uint64_t size = 0;
};

Digest DigestOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error(file.u8string() + ": cannot compute its digest");
    }
    Sha256 hash;
    Digest digest;
    char block[64 * 1024];
    // The last read usually comes up short and fails, yet its bytes count, hence the test of
    // gcount. A file of 100000 bytes gives 65536, then 34464 from a failed read, then 0, which
    // ends the loop. An empty file gives size 0 and the digest of no bytes.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        hash.Update(block, static_cast<std::size_t>(in.gcount()));
        digest.size += static_cast<std::uint64_t>(in.gcount());
    }
    digest.sha256 = hash.Hex();
    return digest;
}

// A name as it may stand in an address's path: everything but the unreserved characters
// percent-encoded, so a driver directory of any name gives an address the updater can ask.
std::string PathSegment(const std::string& name) {
    std::string out;
    // Unsigned, because a byte above 127 in a signed char would be printed as a negative number
    // with too many digits. Each byte is encoded by itself: "driver v2" becomes "driver%20v2", and
    // a two-byte letter becomes two escapes. A slash is encoded too, so the name stays one
    // segment.
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            // Room for the percent sign, two digits and the terminating zero.
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        }
    }
    return out;
}

// Creates missing folders and replaces an existing file. Binary mode keeps the bytes equal to the
// text whose digest goes into the manifest.
void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    // Closed before the check, since buffered text may reach the disk only now, and a full disk
    // would otherwise go unnoticed.
    out.close();
    if (!out) {
        throw std::runtime_error(file.u8string() + ": cannot be written");
    }
}

// The folder the tree is written into, beside the output, gone again unless it was put in place.
class Staging {
  public:
    // For an output /srv/tree the folder is /srv/.tree.publishing- with six characters chosen by
    // mkdtemp. It shares the output's parent because a rename works only within one file system.
    explicit Staging(const fs::path& out) {
        const std::string pattern =
            (out.parent_path() / ("." + out.filename().u8string() + ".publishing-XXXXXX"))
                .u8string();
        // mkdtemp writes the chosen name over the X's, so it needs a buffer of its own that ends
        // in a zero.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) {
            throw std::system_error(errno, std::generic_category(),
                                    "cannot make a folder beside " + out.u8string());
        }
        m_path = fs::u8path(name.data());
        // mkdtemp makes it private; the tree is for a web server to read.
        const mode_t mask = umask(0);
        // The mask can be read only by setting it, so this puts it back at once. With the common
        // mask 022 the folder gets 0755.
        umask(mask);
        fs::permissions(m_path, static_cast<fs::perms>(0777 & ~mask));
    }
    // Runs while an exception is on its way too, so a failed removal is ignored rather than
    // thrown.
    ~Staging() {
        if (!m_path.empty()) {
            std::error_code ignored;
            fs::remove_all(m_path, ignored);
        }
    }
    // A copy would remove the folder while the other object still uses it.
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    const fs::path& path() const { return m_path; }
    // The path is cleared only after the rename has succeeded; if that throws, the destructor
    // still removes the folder. Afterwards path() is empty and must not be used.
    void MoveTo(const fs::path& out) {
        fs::rename(m_path, out);
        m_path.clear();
    }

  private:
    fs::path m_path;
};

// Puts archives into the site's downloads folder and remembers their digests. It keeps a reference
// to the release, which must outlive it.
class TreeWriter {
  public:
    TreeWriter(const Release& release, const fs::path& site)
        : m_release(release), m_site(site), m_downloads(site / kDownloadsFolder) {
        fs::create_directories(m_downloads);
    }

    // Zips `folder`/`name` as `archiveName` and gives its address; `keepLinks` for a macOS
    // bundle, which the release check let keep its links.
    std::string Archive(const fs::path& folder, const std::string& name,
                        const std::string& archiveName, bool keepLinks = false) {
        // The final folder is named by the digest, known only once the archive is complete, so it
        // is written under a passing name first. That name is the same for each archive, so calls
        // must follow one another.
        const fs::path unnamed = m_downloads / ".writing.zip";
        WriteReproducibleZip(unnamed, folder, name, keepLinks);
        const Digest whole = DigestOf(unnamed);
        const std::string digest = whole.sha256.substr(0, kDigestDigits);
        fs::create_directories(m_downloads / digest);
        // The file keeps its plain name while the address carries the encoded one, which a web
        // server decodes. If both platforms bring the same tool, digest and name agree, and the
        // second file replaces an identical first.
        fs::rename(unnamed, m_downloads / digest / fs::u8path(archiveName));
        const std::string address = m_release.description.base + "/" + kDownloadsFolder + "/" +
                                    digest + "/" + PathSegment(archiveName);
        // The base and the name come from the description, so a fault is reported against it. The
        // archive is already in place by then, but the exception takes the whole staging folder
        // with it.
        if (const auto fault = ValueFault(address, ValueKind::Address)) {
            throw PublishRefusal(kDescriptionName,
                                 "the archive address \"" + address + "\" " + *fault);
        }
        m_digests[address] = whole;
        return address;
    }

    // The manifest's line of the archive at `address`, written under `name`.
    ManifestArchive Signed(const std::string& address, const std::string& name,
                           const std::string& version) const {
        // Throws std::out_of_range for an address that Archive has not returned before.
        const Digest& digest = m_digests.at(address);
        return {name, digest.size, digest.sha256, version};
    }

  private:
    const Release& m_release;
    fs::path m_site;
    fs::path m_downloads;
    std::map<std::string, Digest> m_digests;  // by address
};

// Who asks a one-platform release in vain: the other branch of the updater's choice.
std::string MissingPlatformClients(const PlatformDescription& published) {
    return published.sysstr == "Windows" ? "the clients on macOS and every other system but Windows"
                                         : "the clients on Windows";
}

}  // namespace

// The returned text is a summary for the user, made only after the tree is in place.
std::string Publish(const fs::path& releaseFolder, const fs::path& outGiven,
                    const PublishOptions& options) {
    // A bare name such as "tree" has no parent path; made absolute, its parent is the working
    // folder, which the check below and Staging need.
    const fs::path out = fs::absolute(outGiven).lexically_normal();
    // symlink_status does not follow links, so a link that leads nowhere counts as existing too.
    if (fs::exists(fs::symlink_status(out))) {
        throw PublishRefusal(outGiven.u8string(), "exists already: publish into a new folder");
    }
    if (!fs::is_directory(out.parent_path())) {
        throw PublishRefusal(out.parent_path().u8string(), "not a folder to publish into");
    }
    CheckSigningOptions(options.signing);
    const Release release = ReadRelease(releaseFolder);
    const std::vector<PlatformDescription>& platforms = release.description.platforms;
    // The option must match the description both ways: one platform needs it, and two refuse it,
    // so neither a forgotten platform nor a leftover option passes unnoticed.
    if (platforms.size() == 1 && !options.onePlatform) {
        throw PublishRefusal(kDescriptionName,
                             "describes " + platforms.front().key + " only, so " +
                                 MissingPlatformClients(platforms.front()) +
                                 " would land on the error page: publish with --one-platform "
                                 "if that is meant");
    }
    if (platforms.size() > 1 && options.onePlatform) {
        throw PublishRefusal(kDescriptionName,
                             "describes both platforms, but --one-platform was given");
    }

    // From here to MoveTo, any exception removes all that was written.
    Staging staging(out);
    const fs::path site = staging.path() / kSiteFolder;
    TreeWriter writer(release, site);
    // Zipped once and shared: the version documents of both platforms carry the same two
    // addresses.
    const std::string files = writer.Archive(release.folder, "files", "files.zip");
    const std::string intermediate =
        writer.Archive(release.folder, "intermediate", "intermediate.zip");

    std::vector<PublishedPlatform> published;
    for (const PlatformRelease& platform : release.platforms) {
        const fs::path folder = release.folder / platform.description.key;
        const std::string& driver = platform.description.driverDirectory;
        PublishedPlatform p;
        p.description = platform.description;
        p.toolName = platform.toolName;
        // A reference into `p`, so that what is set here is part of the copy stored in `published`
        // at the end of the pass.
        UpdateState& document = p.versionDocument;
        document.UpdateToolVersion = platform.toolVersion;
        document.UpdateToolUrl = writer.Archive(folder, platform.toolName, "update.zip",
                                                platform.description.sysstr != "Windows");
        document.nV420PackageVersion = release.firmwareVersion;
        document.nV420PackageUrl = files;
        document.IntermediateUrl = intermediate;
        p.driverRecord = {platform.driverVersion, driver, platform.description.driverInstaller,
                          writer.Archive(folder, driver, driver + ".zip")};
        // Kept as strings so that the manifest's digests are taken from exactly the bytes written
        // to the files.
        const std::string documentText = VersionDocumentText(document);
        const std::string driverText = DriverRecordText(p.driverRecord);
        // The paths begin with a slash as in a request; without substr(1), joining would take them
        // as absolute and drop the site folder.
        WriteText(site / VersionDocumentPath(platform.description.sysstr).substr(1), documentText);
        WriteText(site / DriverRecordPath(platform.description.key).substr(1), driverText);
        if (!options.signing.keys.empty()) {
            ReleaseManifest manifest;
            manifest.platform = ManifestPlatform(platform.description.sysstr);
            manifest.versionDocumentSha256 = Sha256Hex(documentText);
            manifest.driverRecordSha256 = Sha256Hex(driverText);
            // The entries carry the plain archive names, while the addresses serve only to look up
            // digests. The two shared archives both take the firmware version.
            manifest.archives = {
                writer.Signed(document.UpdateToolUrl, "update.zip", document.UpdateToolVersion),
                writer.Signed(files, "files.zip", release.firmwareVersion),
                writer.Signed(intermediate, "intermediate.zip", release.firmwareVersion),
                writer.Signed(p.driverRecord.link, driver + ".zip", platform.driverVersion)};
            WriteText(site / ManifestPath(platform.description.sysstr).substr(1),
                      SignedManifest(manifest, options.signing));
        }
        published.push_back(p);
    }

    // A copy, so that the default root can be filled in. It names the output rather than the
    // staging folder, which no longer exists under its old name when nginx reads the file.
    NginxSettings nginx = release.description.nginx;
    if (nginx.root.empty()) {
        nginx.root = (out / kSiteFolder).u8string();
    }
    // Written beside the site folder, not into it, so the web server does not serve its own
    // configuration.
    WriteText(staging.path() / kNginxFileName,
              NginxServerBlock(nginx, release.description.platforms, kDescriptionName));
    if (release.description.edge) {
        WriteText(staging.path() / kNginxEdgeFileName,
                  NginxEdgeBlock(*release.description.edge, kDescriptionName));
    }

    // Called on the finished site, so any change the callback makes there is what ReadBack sees.
    if (options.beforeReadBack) {
        options.beforeReadBack(site);
    }
    // Inside the staging folder, so it goes too if ReadBack throws; after a success it is removed
    // before the move, to stay out of the published tree.
    const fs::path scratch = staging.path() / "read-back";
    ReadBack(site, std::string(kSiteFolder), release.description.base, published, scratch);
    fs::remove_all(scratch);
    staging.MoveTo(out);

    std::ostringstream summary;
    summary << "published " << releaseFolder.u8string() << " as " << out.u8string() << "\n"
            << "  firmware " << release.firmwareVersion << "\n";
    for (const std::string& skipped : release.skipped) {
        summary << "  skipped " << skipped << ": left by an operating system, not published\n";
    }
    for (const PublishedPlatform& p : published) {
        summary << "  " << p.description.key << ": tool " << p.versionDocument.UpdateToolVersion
                << " (" << p.toolName << "), driver " << p.driverRecord.version << " ("
                << p.driverRecord.directory << ")\n";
    }
    if (options.signing.keys.empty()) {
        summary << "  unsigned: no --key given, so updaters built with release keys refuse it\n";
    } else {
        summary << SignerLines(options.signing) << "  serial " << options.signing.serial
                << ", expires in " << options.signing.expiresDays << " days\n";
    }
    summary << "  serve " << (out / kSiteFolder).u8string() << " at " << release.description.base
            << " with " << (out / kNginxFileName).u8string() << "\n";
    // "Darwin" stands here for every system but Windows. The missing platform has neither a
    // version document nor a location in the server block, hence the 404.
    if (published.size() == 1) {
        const std::string missing =
            published.front().description.sysstr == "Windows" ? "Darwin" : "Windows";
        summary << "  one platform: " << MissingPlatformClients(published.front().description)
                << " get 404 for " << VersionDocumentPath(missing)
                << ", so their updater shows its network error page and asks again every 10 "
                   "seconds; their driver request gets 404 too\n";
    }
    if (const auto& edge = release.description.edge) {
        summary << "  cache it at the edge with " << (out / kNginxEdgeFileName).u8string()
                << ", in front of the origin " << edge->originHost << ":" << edge->originPort
                << "\n";
    }
    // The edge block has its own TLS setting; this note looks only at the origin's.
    if (!nginx.tls) {
        summary << "  " << kNginxFileName << " listens on " << nginx.listen
                << " without TLS: a proxy in front of it must end the TLS of "
                << release.description.base << "\n";
    }
    return summary.str();
}
