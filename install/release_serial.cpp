#include "release_serial.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <system_error>

#include "install_names.h"
#include "text_file.h"

namespace fs = std::filesystem;

std::optional<std::uint64_t> ReadInstalledSerial(const fs::path& installDir) {
    const fs::path file = installDir / kReleaseSerialName;
    const auto unreadable = [&file](const std::string& why) {
        return TextFileError("the release serial " + file.u8string() + " " + why);
    };
    std::error_code error;
    // The entry itself, not what a link leads to: a dangling link or a loop is no absence.
    const fs::file_status status = fs::symlink_status(file, error);
    if (status.type() == fs::file_type::not_found) {
        return std::nullopt;
    }
    if (error) {
        throw unreadable("cannot be examined: " + error.message());
    }
    if (status.type() != fs::file_type::regular) {
        throw unreadable("is not a file");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw unreadable("cannot be read: " + std::generic_category().message(errno));
    }
    // A serial has at most 20 digits; anything longer is not one, and is not read whole.
    std::string text(32, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        throw unreadable("cannot be read");
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::uint64_t serial = 0;
    const char* end = text.data() + text.size() - (text.empty() ? 0 : 1);
    const auto parsed = std::from_chars(text.data(), end, serial);
    if (parsed.ec != std::errc() || parsed.ptr != end || text != InstalledSerialText(serial)) {
        throw unreadable("is damaged");
    }
    return serial;
}

std::string InstalledSerialText(std::uint64_t serial) {
    return std::to_string(serial) + "\n";
}
