#include "release_keys.h"

#include <build_settings.h>

const std::vector<ReleaseKey>& BuiltInReleaseKeys() {
    // The file was checked at build time; a key that still fails to read ends the program at
    // its first check rather than letting it run without keys.
    static const std::vector<ReleaseKey> keys =
        kReleaseKeysPem[0] == '\0' ? std::vector<ReleaseKey>{} : ReadReleaseKeys(kReleaseKeysPem);
    return keys;
}

std::uint64_t BuiltInMinReleaseSerial() {
    return build_settings::kMinReleaseSerial;
}
