#include "served_manifest.h"

#include <fstream>
#include <optional>

#include "driver_record.h"
#include "release_manifest.h"
#include "sha256.h"
#include "update_state.h"
#include "version_document.h"

namespace {

std::optional<ManifestArchive> Hashed(const ServedCatalogue& catalogue, const std::string& address,
                                      const std::string& name, const std::string& version) {
    std::filesystem::path file = catalogue.root;
    for (const auto& part :
         std::filesystem::u8path(address.substr(catalogue.base.size())).relative_path()) {
        file /= part;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    Sha256 hash;
    std::uint64_t size = 0;
    char block[64 * 1024];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        hash.Update(block, static_cast<std::size_t>(in.gcount()));
        size += static_cast<std::uint64_t>(in.gcount());
    }
    return ManifestArchive{name, size, hash.Hex(), version};
}

}  // namespace

std::string ServedManifestBody(const ServedCatalogue& catalogue) {
    UpdateState state;
    try {
        ApplyVersionDocument(catalogue.versionDocument, state);
    } catch (const MalformedVersionDocument&) {
        // Signed as it is, with the archives named before the fault, so that the updater meets
        // the malformed document itself.
    }
    ReleaseManifest manifest;
    manifest.platform = catalogue.windows ? kManifestWindows : kManifestMac;
    manifest.serial = catalogue.serial;
    manifest.expires = catalogue.expires;
    manifest.versionDocumentSha256 = Sha256Hex(catalogue.versionDocument);
    manifest.driverRecordSha256 = Sha256Hex(catalogue.driverRecord);
    const auto add = [&](const std::string& address, const std::string& name,
                         const std::string& version) {
        // An archive that is not in the folder served, or lies elsewhere, has nothing to sign:
        // the updater then refuses it, should it ever get it.
        if (address.rfind(catalogue.base + "/", 0) == 0) {
            if (auto archive = Hashed(catalogue, address, name, version)) {
                manifest.archives.push_back(std::move(*archive));
            }
        }
    };
    add(state.UpdateToolUrl, "update.zip", state.UpdateToolVersion);
    add(state.nV420PackageUrl, "files.zip", state.nV420PackageVersion);
    add(state.IntermediateUrl, "intermediate.zip", state.nV420PackageVersion);
    if (const auto record = ParseDriverRecord(catalogue.driverRecord)) {
        add(record->link, record->directory + ".zip", record->version);
    }
    return ManifestBody(manifest);
}
