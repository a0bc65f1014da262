// Feeds arbitrary bytes to the manifest's signature trailer and to its parser, which in the
// program only reads verified bytes but must stay bounded and strict on any: what it accepts
// must be written back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "release_manifest.h"
#include "release_signature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A key that signs nothing: every input is refused, after its trailer was taken apart.
    static const std::vector<ReleaseKey> keys = {{"0000000000000000", std::string(32, '\x01')}};
    try {
        VerifiedManifestBody(bytes, keys);
        std::abort();
    } catch (const ManifestRefusal&) {
    }
    try {
        const ReleaseManifest manifest = ParseManifestBody(bytes);
        if (ManifestBody(manifest) != bytes) {
            std::abort();
        }
    } catch (const ManifestRefusal&) {
    }
    return 0;
}
