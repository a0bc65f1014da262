/*
 * Asks the update service for its version document and driver record and merges both into the
 * caller's update state as one step. When release keys are present, a manifest is fetched too, and
 * each answer must match the manifest's hash before its contents are applied. The work is done on
 * a copy of the state, which replaces the caller's only after the last check. The version
 * comparison comes after both answers are applied, because it reads the archive versions and the
 * driver's directory name from that copy.
 */
#include "latest_version.h"

#include "https_client.h"
#include "service_addresses.h"
#include "sha256.h"
#include "version_document.h"

namespace {

ReleaseManifest FetchManifest(const LatestVersionSource& source) {
    const std::string address = source.versionAddress + ".sig";
    std::string file;
    try {
        file = HttpsGet(address, HttpsOptions{source.extraCaFile, source.manifestTimeout},
                        kMaxManifestSize);
    } catch (const HttpsError& e) {
        // An address that is not there is an unsigned release, not a network that fails.
        if (e.status() == 404 || e.status() == 410) {
            throw ManifestRefusal("release manifest missing: " + std::string(e.what()));
        }
        throw;
    }
    return CheckedManifest(file, source.trust);
}

// The comparison is of exact text, so `expected` must use the same letter case as Sha256Hex gives.
void CheckDigest(const std::string& body, const std::string& expected, const std::string& what) {
    if (Sha256Hex(body) != expected) {
        throw HttpsError(what +
                         " does not match its release manifest; the service may be in the "
                         "middle of a release");
    }
}

// The versions that the manifest gives each archive must be those the documents give.
void CheckVersions(const ReleaseManifest& manifest, const UpdateState& state, bool withDriver) {
    // An archive the manifest does not list passes. If it lists files.zip as 1.2 and the documents
    // say 1.3, the manifest is refused.
    const auto check = [&](const std::string& name, const std::string& version) {
        const ManifestArchive* archive = manifest.Find(name);
        if (archive && archive->version != version) {
            throw ManifestRefusal("release manifest: " + name + " carries version " +
                                  archive->version + ", the documents say " + version);
        }
    };
    check("update.zip", state.UpdateToolVersion);
    check("files.zip", state.nV420PackageVersion);
    check("intermediate.zip", state.nV420PackageVersion);
    // Without a driver answer these fields still hold the caller's earlier values, which say
    // nothing about this release.
    if (withDriver) {
        check(state.CP210x_VCP_DriverDirectory + ".zip", state.CP210x_VCP_DriverVersion);
    }
}

}  // namespace

std::optional<DriverAnswer> FetchDriverRecord(const LatestVersionSource& source) {
    if (!DriverQueryIsSendable(source.system)) {
        return std::nullopt;
    }
    try {
        std::string body =
            HttpsGet(DriverAddress(source.serviceHost, source.system),
                     HttpsOptions{source.extraCaFile, source.driverTimeout}, kMaxAnswerSize);
        // The body is kept unparsed beside the record, since a hash of re-written fields would not
        // match the manifest's.
        if (auto record = ParseDriverRecord(body)) {
            return DriverAnswer{std::move(*record), std::move(body)};
        }
    } catch (const HttpsError&) {
    }
    return std::nullopt;
}

std::optional<ReleaseManifest> FetchLatestVersions(
    const LatestVersionSource& source, UpdateState& state,
    const std::function<std::optional<DriverAnswer>()>& getDriver) {
    // This must come before the test for empty keys, or unreadable keys could pass for a build
    // that wants no manifest.
    if (!source.trust.keysFault.empty()) {
        throw ReleaseKeysUnreadable(source.trust.keysFault);
    }
    const std::string body =
        HttpsGet(source.versionAddress, HttpsOptions{source.extraCaFile, source.versionTimeout},
                 kMaxAnswerSize);
    std::optional<ReleaseManifest> manifest;
    if (!source.trust.keys.empty()) {
        manifest = FetchManifest(source);
        CheckDigest(body, manifest->versionDocumentSha256, "the version document");
    }
    // A document that turns out malformed half-way must leave nothing behind.
    UpdateState updated = state;
    ApplyVersionDocument(body, updated);
    // Without a driver record the driver is not updated, and the manifest's hash of it is not
    // needed.
    const std::optional<DriverAnswer> driver = getDriver();
    if (manifest && driver) {
        CheckDigest(driver->body, manifest->driverRecordSha256, "the driver record");
    }
    if (driver) {
        ApplyDriverRecord(driver->record, updated);
    }
    if (manifest) {
        CheckVersions(*manifest, updated, driver.has_value());
    }
    state = std::move(updated);
    // An empty result means that no keys were set; a manifest that failed a check has thrown by
    // now.
    return manifest;
}
