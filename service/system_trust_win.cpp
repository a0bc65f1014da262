#include "system_trust.h"

// libcurl reads the Windows certificate store itself when asked to (CURLSSLOPT_NATIVE_CA).
bool SystemTrustUsesNativeStore() {
    return true;
}

bool SystemTrustNeedsAnchors() {
    return false;
}

std::optional<std::string> AddSystemTrustAnchors(void*) {
    return std::nullopt;
}
