#include "latest_version.h"

#include "https_client.h"
#include "service_addresses.h"
#include "version_document.h"

std::optional<DriverRecord> FetchDriverRecord(const LatestVersionSource& source) {
    if (!DriverQueryIsSendable(source.system)) {
        return std::nullopt;
    }
    try {
        return ParseDriverRecord(HttpsGet(DriverAddress(source.serviceHost, source.system),
                                          HttpsOptions{source.extraCaFile, source.driverTimeout},
                                          kMaxAnswerSize));
    } catch (const HttpsError&) {
        return std::nullopt;
    }
}

void FetchLatestVersions(const LatestVersionSource& source, UpdateState& state,
                         const std::function<std::optional<DriverRecord>()>& getDriver) {
    const std::string body =
        HttpsGet(source.versionAddress, HttpsOptions{source.extraCaFile, source.versionTimeout},
                 kMaxAnswerSize);
    // A document that turns out malformed half-way must leave nothing behind.
    UpdateState updated = state;
    ApplyVersionDocument(body, updated);
    if (const auto record = getDriver()) {
        ApplyDriverRecord(*record, updated);
    }
    state = std::move(updated);
}
