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
};

// The driver record for `source.system`, or nothing on any failure, which stays silent. A
// query that cannot go out unencoded sends no request at all.
std::optional<DriverRecord> FetchDriverRecord(const LatestVersionSource& source);

// Applies the version document, then the record `getDriver` gives (the checking page's own
// driver request, FetchDriverRecord at heart), to `state`. Throws HttpsError when the version
// document cannot be obtained (one longer than kMaxAnswerSize included) and
// MalformedVersionDocument when it cannot be read; both say in one line what failed, and `state` is
// then unchanged and `getDriver` not called.
void FetchLatestVersions(const LatestVersionSource& source, UpdateState& state,
                         const std::function<std::optional<DriverRecord>()>& getDriver);
