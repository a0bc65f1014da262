/*
 * Parses the PEM text compiled into the program, turning a parse exception into a fault text, so
 * that callers get a value either way.
 */
#include "release_keys.h"

#include <build_settings.h>

#include <exception>

BuiltInKeys ReadBuiltInKeys(const char* pem) {
    BuiltInKeys built;
    if (pem[0] == '\0') {
        return built;
    }
    try {
        built.keys = ReadReleaseKeys(pem);
    } catch (const std::exception& e) {
        built.fault =
            std::string("the release keys built into the updater cannot be read: ") + e.what();
    }
    return built;
}

const BuiltInKeys& BuiltInReleaseKeys() {
    // Initialised by the first call, once even when several threads arrive together.
    static const BuiltInKeys keys = ReadBuiltInKeys(kReleaseKeysPem);
    return keys;
}

std::uint64_t BuiltInMinReleaseSerial() {
    return build_settings::kMinReleaseSerial;
}
