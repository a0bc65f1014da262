/*
 * Reads and formats the stored release serial, accepting only text that formatting the parsed
 * number would reproduce exactly.
 */
#include "release_serial.h"

#include <charconv>
#include <fstream>

#include "install_names.h"
#include "release_manifest.h"

std::optional<std::uint64_t> ReadInstalledSerial(const std::filesystem::path& installDir) {
    std::ifstream in(installDir / kReleaseSerialName, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // A serial has at most 20 digits; anything longer is not one, and is not read whole.
    std::string text(32, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::uint64_t serial = 0;
    // Leaves the line end out of the parse; empty text gives an empty range, which from_chars
    // rejects.
    const char* end = text.data() + text.size() - (text.empty() ? 0 : 1);
    const auto parsed = std::from_chars(text.data(), end, serial);
    // Comparing with the rewritten form also refuses "042\n", which parses as 42 but is written
    // "42\n".
    if (parsed.ec != std::errc() || parsed.ptr != end || text != InstalledSerialText(serial)) {
        throw ManifestRefusal("the release serial stored in " + installDir.u8string() +
                              " is damaged");
    }
    return serial;
}

std::string InstalledSerialText(std::uint64_t serial) {
    return std::to_string(serial) + "\n";
}
