// The two answers of the update service as the published tree holds them: the version document
// of one platform and the driver record of one platform.
#pragma once

#include <string>

#include "driver_record.h"
#include "update_state.h"

// The five members of the version document from `state`, in the order the service writes them,
// compactly and with every slash escaped. The values must pass ValueFault: nothing else is
// escaped, since the updater does not unescape anything else.
std::string VersionDocumentText(const UpdateState& state);

// The driver record as a compact JSON object with its four members, slashes escaped as well.
std::string DriverRecordText(const DriverRecord& record);
