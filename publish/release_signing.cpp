/*
 * Signs release manifests and decides whether a set of signing options may follow what was
 * published before. CheckSigningOptions compares the options with the previous tree, taking the
 * highest serial and the signing key ids from its manifests, and SignedManifest then stamps serial
 * and expiry and signs. Resign runs the same two steps over a tree that is already published, with
 * that tree as its own predecessor. Keys are handled as PEM text and told apart by the id of their
 * public half.
 */
#include "release_signing.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "publish_refusal.h"
#include "published_tree.h"
#include "release_signature.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string and no exception.
std::string TextOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The body of a manifest that this command wrote: its own output, read back by the maker's
// machine, so its signatures are not checked here; the updater checks them.
ReleaseManifest ReadPublished(const fs::path& file) {
    // The body ends where the first signature line starts, and the line feed before it belongs to
    // the body, hence the + 1: "a\nsignature x" is found at 1 and gives "a\n". Without a signature
    // the whole text is the body.
    const std::string text = TextOf(file);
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
        // The first character, the leading slash, is dropped because joining an absolute path with
        // operator/ would replace `out` instead of extending it. A system without a manifest is
        // left out, so an empty result means that nothing signed was found.
        const fs::path file = out / kSiteFolder / fs::u8path(ManifestPath(sysstr).substr(1));
        if (fs::is_regular_file(file)) {
            files.push_back(file);
        }
    }
    return files;
}

std::string Listed(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids) {
        out += (out.empty() ? "" : ", ") + id;
    }
    return out;
}

// A key that signed the manifests being replaced and signs these no more locks out every
// updater that holds only that key, so it is dropped only when named.
void CheckKeysKept(const SigningOptions& options) {
    const std::vector<std::string> now = SigningKeyIds(options.keys);
    std::set<std::string> dropped;
    if (options.previous) {
        for (const std::string& id : PublishedSigners(*options.previous)) {
            if (std::find(now.begin(), now.end(), id) == now.end()) {
                dropped.insert(id);
            }
        }
    }
    // Each retired id is struck from the dropped ones, so what remains was dropped without being
    // named. If A and B signed before and B signs now, `dropped` is {A}, and --retire A empties
    // it. An id that still signs, never signed or is given twice erases nothing and is refused.
    for (const std::string& id : options.retire) {
        if (dropped.erase(id) == 0) {
            throw PublishRefusal("--retire " + id,
                                 "not a key that signed the previous release and signs this one "
                                 "no more (this one is signed by " +
                                     Listed(now) + ")");
        }
    }
    // One key is named per run, the first in sorted order, even when several are left.
    if (!dropped.empty()) {
        const std::string id = *dropped.begin();
        throw PublishRefusal(
            "--key", "the release this one replaces was signed by key " + id +
                         " too, which would sign no more: an updater that holds only that key "
                         "would refuse every release from now on. Give its key file as "
                         "another --key, or --retire " +
                         id + " once every updater in use holds one of the keys that sign");
    }
}

}  // namespace

std::string ReadSigningKey(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw PublishRefusal(file.u8string(), "cannot be read: give the private release key");
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string fix =
        ": give the private release key with --key, the file that `openssl genpkey -algorithm "
        "ed25519 -out release.key` wrote; its public half (`openssl pkey -in release.key -pubout`) "
        "is for the updater's build";
    // Told apart from other bad input so that the message can say which half was given. A file
    // that holds both halves goes on to the parser.
    if (text.find("PRIVATE KEY-----") == std::string::npos &&
        text.find("-----BEGIN PUBLIC KEY-----") != std::string::npos) {
        throw PublishRefusal(file.u8string(), "holds a public key, which cannot sign" + fix);
    }
    // Called for its exception alone; the result is dropped, and the PEM text is returned as it
    // was read.
    try {
        PublicHalf(text);
    } catch (const std::runtime_error& e) {
        throw PublishRefusal(
            file.u8string(),
            std::string("is not an Ed25519 private key in PEM (") + e.what() + ")" + fix);
    }
    return text;
}

std::string SignerLines(const SigningOptions& options) {
    std::string out = "  signed by key " + Listed(SigningKeyIds(options.keys)) + "\n";
    if (!options.retire.empty()) {
        out += "  retired key " + Listed(options.retire) +
               ": updaters that hold only that key refuse this release\n";
    }
    return out;
}

// Keeps the order of the keys and any repetition; a text that PublicHalf cannot read ends the call
// with its exception.
std::vector<std::string> SigningKeyIds(const std::vector<std::string>& pems) {
    std::vector<std::string> ids;
    for (const std::string& pem : pems) {
        ids.push_back(PublicHalf(pem).id);
    }
    return ids;
}

// Collects the union over the manifests of both systems, sorted and without duplicates. A line
// counts when its first word is "signature" and a second word follows; the ids are taken as
// written, without verifying the signatures.
std::vector<std::string> PublishedSigners(const fs::path& out) {
    std::set<std::string> ids;
    for (const fs::path& file : Manifests(out)) {
        std::istringstream lines(TextOf(file));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string word;
            std::string id;
            if (fields >> word >> id && word == "signature") {
                ids.insert(id);
            }
        }
    }
    return {ids.begin(), ids.end()};
}

std::string ManifestPath(const std::string& sysstr) {
    return VersionDocumentPath(sysstr) + ".sig";
}

// The systems may stand at different serials, so the highest counts. 0 means that no manifest was
// found, which fits the rule that a signed release has a serial above 0.
std::uint64_t PublishedSerial(const fs::path& out) {
    std::uint64_t serial = 0;
    for (const fs::path& file : Manifests(out)) {
        serial = std::max(serial, ReadPublished(file).serial);
    }
    return serial;
}

void CheckSigningOptions(const SigningOptions& options) {
    // No key means an unsigned release, which is allowed as long as no option is given that has a
    // meaning just for a signed one. The expiry is not looked at in this case.
    if (options.keys.empty()) {
        if (options.serial != 0 || options.previous || !options.retire.empty()) {
            throw PublishRefusal("--key",
                                 "missing: --serial, --previous and --retire are for a "
                                 "signed release, and without a key it would be "
                                 "published unsigned; give the private release key");
        }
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
        // An equal serial is refused too: after 7, the next must be 8 or more. A previous tree
        // without manifests counts as 0, so any serial passes.
        if (options.serial <= previous) {
            throw PublishRefusal("--serial", std::to_string(options.serial) +
                                                 " is not above the previous release's " +
                                                 std::to_string(previous));
        }
    } else if (!options.retire.empty()) {
        throw PublishRefusal("--retire", "needs --previous, the tree whose keys it retires");
    }
    // Has to follow the test for --retire without --previous; otherwise that mistake would be
    // reported as a key that did not sign.
    CheckKeysKept(options);
    if (options.expiresDays < 1 || options.expiresDays > kMaxExpiryDays) {
        throw PublishRefusal("--expires",
                             "give from 1 to " + std::to_string(kMaxExpiryDays) + " days");
    }
}

std::string SignedManifest(ReleaseManifest manifest, const SigningOptions& options) {
    manifest.serial = options.serial;
    // The days are widened to time_t before the multiplication, so the product is not computed in
    // a narrower type; 30 days add 2,592,000 seconds.
    manifest.expires = options.now + std::time_t{options.expiresDays} * 24 * 3600;
    return SignManifest(ManifestBody(manifest), options.keys);
}

// Takes the options by value because it fills in the serial and the previous tree, which the
// caller's copy must not show.
std::string Resign(const fs::path& out, SigningOptions options) {
    const std::vector<fs::path> files = Manifests(out);
    if (files.empty()) {
        throw PublishRefusal(out.u8string(), "holds no release manifest to sign again");
    }
    if (options.keys.empty()) {
        throw PublishRefusal("--resign", "needs --key");
    }
    const std::uint64_t serial = PublishedSerial(out);
    // 0 stands for not given. With Windows at 4 and macOS at 6, both manifests are signed again
    // with 7, which brings them to the same serial.
    if (options.serial == 0) {
        options.serial = serial + 1;
    }
    // The tree is its own predecessor, so a given serial must be above its highest, and a key that
    // signed it may be left out just through --retire. A previous tree set by the caller is
    // overwritten.
    options.previous = out;
    CheckSigningOptions(options);
    // Every manifest is signed before any is replaced, so a key that fails changes nothing.
    std::vector<std::string> signedFiles;
    for (const fs::path& file : files) {
        signedFiles.push_back(SignedManifest(ReadPublished(file), options));
    }
    std::ostringstream summary;
    summary << SignerLines(options);
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The new text is written beside the old file, so the rename stays within one folder and
        // the manifest is replaced whole; a write that fails leaves the old one in place.
        const fs::path next = fs::path(files[i]).concat(".new");
        {
            std::ofstream o(next, std::ios::binary);
            o << signedFiles[i];
            // Closed before the test, because buffered bytes may reach the disk only now and a
            // full disk would otherwise go unnoticed until after the rename.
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
