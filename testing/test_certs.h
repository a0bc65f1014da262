// Where the build put the test certificates made by tools/make-test-certs, and the test keys.
#pragma once

#include <string>

inline std::string TestCertificate(const std::string& name) {
    return std::string(UPDATER_TEST_CERTS_DIR) + "/" + name;
}

// Where the build put the release keys made by tools/make-release-keys.
inline std::string TestKey(const std::string& name) {
    return std::string(UPDATER_TEST_KEYS_DIR) + "/" + name;
}
