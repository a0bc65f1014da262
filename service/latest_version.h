// Fetching the newest versions from the update service: the version request, then the driver
// request for this system, applied to the update state.
#pragma once

#include <build_settings.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "driver_record.h"
#include "release_check.h"
#include "release_keys.h"
#include "system_info.h"
#include "update_state.h"

// The longest version document or driver record read; a longer answer is a failed request.
inline constexpr std::size_t kMaxAnswerSize = 1024 * 1024;

struct LatestVersionSource {
    std::string versionAddress;  // verLink
    std::string serviceHost = build_settings::kServiceHost;
    SystemInfo system;
    std::string extraCaFile = build_settings::kExtraCaFile;
    std::chrono::milliseconds versionTimeout{30000};
    std::chrono::milliseconds driverTimeout{9000};
    std::chrono::milliseconds manifestTimeout{9000};
    // The keys and the rest the release manifest is checked against; without keys no manifest
    // is asked for.
    ReleaseTrust trust{BuiltInReleaseKeys().keys, "", std::nullopt,
                       BuiltInMinReleaseSerial(), 0,  BuiltInReleaseKeys().fault};
};

// The driver record, and its bytes as they arrived, which the release manifest hashes.
struct DriverAnswer {
    DriverRecord record;
    std::string body;
};

// The driver record for `source.system`, or nothing on any failure, which stays silent. A
// query that cannot go out unencoded sends no request at all.
std::optional<DriverAnswer> FetchDriverRecord(const LatestVersionSource& source);

// Applies the version document, then the record `getDriver` gives (the checking page's own
// driver request, FetchDriverRecord at heart), to `state`. Throws HttpsError when the version
// document cannot be obtained (one longer than kMaxAnswerSize included) and
// MalformedVersionDocument when it cannot be read; both say in one line what failed, and `state` is
// then unchanged and `getDriver` not called.
//
// With keys in `source.trust`, the version address followed by ".sig" gives the release
// manifest, checked by CheckedManifest, and returned; the documents must hash as it says. A
// manifest refused, or missing (status 404 or 410), throws ManifestRefusal; any other failed
// request for it, and a document that does not hash as a verified manifest says (a cache in
// the middle of a release), throws HttpsError. With a `source.trust.keysFault`, throws
// ReleaseKeysUnreadable before any request. In every case `state` is unchanged.
std::optional<ReleaseManifest> FetchLatestVersions(
    const LatestVersionSource& source, UpdateState& state,
    const std::function<std::optional<DriverAnswer>()>& getDriver);
