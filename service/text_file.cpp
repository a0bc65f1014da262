#include "text_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

std::string ReadFirstLineBytes(const std::filesystem::path& file) {
    // Asked before opening: an ifstream opens a directory without complaint on Linux, and
    // opening a FIFO waits for a writer, which would stall start-up.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (status.type() != std::filesystem::file_type::not_found &&
        !std::filesystem::is_regular_file(status)) {
        throw TextFileError(file.u8string() + ": not a regular file");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw TextFileError(file.u8string() + ": " + std::strerror(errno));
    }
    std::string line;
    char c;
    while (in.get(c)) {
        if (c != '\n' && line.size() == kMaxFirstLine) {
            throw TextFileError(file.u8string() + ": first line longer than " +
                                std::to_string(kMaxFirstLine) + " bytes");
        }
        line.push_back(c);
        if (c == '\n') {
            break;
        }
    }
    if (in.bad()) {
        throw TextFileError(file.u8string() + ": read failed");
    }
    return line;
}

std::optional<std::u32string> DecodeUtf8Strict(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        std::size_t len;
        char32_t cp;
        char32_t min;
        if ((b0 & 0xE0) == 0xC0) {
            len = 2, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4, cp = b0 & 0x07, min = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + len > bytes.size()) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) {
                return std::nullopt;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return std::nullopt;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u32string ReadFirstLineText(const std::filesystem::path& file) {
    const auto decoded = DecodeUtf8Strict(ReadFirstLineBytes(file));
    if (!decoded) {
        throw TextFileError(file.u8string() + ": first line is not valid UTF-8");
    }
    std::u32string text;
    for (char32_t c : *decoded) {
        if (c != U'\r' && c != U'\n') {
            text.push_back(c);
        }
    }
    return text;
}
