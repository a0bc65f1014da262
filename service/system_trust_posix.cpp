#include "system_trust.h"

// libcurl's CA bundle on these systems is the distribution's system store.
bool SystemTrustUsesNativeStore() {
    return false;
}

bool SystemTrustNeedsAnchors() {
    return false;
}

std::optional<std::string> AddSystemTrustAnchors(void*) {
    return std::nullopt;
}
