#include "system_trust.h"

// libcurl's CA bundle on these systems is the distribution's system store.
bool SystemTrustNeedsContext() {
    return false;
}

std::optional<std::string> SetUpSystemTrust(void*, const TrustedServer&) {
    return std::nullopt;
}
