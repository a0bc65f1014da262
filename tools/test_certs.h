// Where the build put the test certificates made by tools/make-test-certs.
#pragma once

#include <string>

inline std::string TestCertificate(const std::string& name) {
    return std::string(UPDATER_TEST_CERTS_DIR) + "/" + name;
}
