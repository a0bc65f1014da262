// The driver record: the service's JSON answer naming the newest driver package for this
// platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "update_state.h"

struct DriverRecord {
    std::string version;
    std::string directory;
    std::string installer;
    std::string link;
};

// The record in `body`, or nothing when it cannot be used: not UTF-8 or not a JSON object
// (one leading byte-order mark is skipped), a member "eu" present, "installer" missing, or
// "installer" present without "version", "directory" or "link". A value that is not a JSON
// string is taken as its JSON text (6 gives "6").
std::optional<DriverRecord> ParseDriverRecord(std::string_view body);

void ApplyDriverRecord(const DriverRecord& record, UpdateState& state);
