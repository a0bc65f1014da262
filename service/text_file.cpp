#include "text_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Strict UTF-8 decoding a byte at a time, so that a line is checked without being held whole.
class Utf8Decoder {
  public:
    enum class Step { Pending, Done, Invalid };

    Step Put(unsigned char byte) {
        if (m_left == 0) {
            if (byte < 0x80) {
                m_codePoint = byte;
                return Step::Done;
            }
            if ((byte & 0xE0) == 0xC0) {
                Begin(1, byte & 0x1F, 0x80);
            } else if ((byte & 0xF0) == 0xE0) {
                Begin(2, byte & 0x0F, 0x800);
            } else if ((byte & 0xF8) == 0xF0) {
                Begin(3, byte & 0x07, 0x10000);
            } else {
                return Step::Invalid;
            }
            return Step::Pending;
        }
        if ((byte & 0xC0) != 0x80) {
            return Step::Invalid;
        }
        m_codePoint = (m_codePoint << 6) | (byte & 0x3F);
        if (--m_left > 0) {
            return Step::Pending;
        }
        if (m_codePoint < m_least || m_codePoint > 0x10FFFF ||
            (m_codePoint >= 0xD800 && m_codePoint <= 0xDFFF)) {
            return Step::Invalid;
        }
        return Step::Done;
    }

    char32_t codePoint() const { return m_codePoint; }
    // True while a sequence has begun and not ended: bytes that end here are not valid.
    bool midSequence() const { return m_left > 0; }

  private:
    void Begin(int left, char32_t bits, char32_t least) {
        m_left = left;
        m_codePoint = bits;
        m_least = least;
    }

    int m_left = 0;
    char32_t m_codePoint = 0;
    char32_t m_least = 0;  // anything below takes fewer bytes: an overlong form
};

constexpr std::size_t kReadBlock = 4096;

}  // namespace

std::optional<std::u32string> DecodeUtf8Strict(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    Utf8Decoder decoder;
    for (char c : bytes) {
        switch (decoder.Put(static_cast<unsigned char>(c))) {
            case Utf8Decoder::Step::Invalid:
                return std::nullopt;
            case Utf8Decoder::Step::Done:
                out.push_back(decoder.codePoint());
                break;
            case Utf8Decoder::Step::Pending:
                break;
        }
    }
    if (decoder.midSequence()) {
        return std::nullopt;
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

std::u32string ReadFirstLineText(const std::filesystem::path& file, std::size_t keep) {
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
    const auto notUtf8 = [&] {
        return TextFileError(file.u8string() + ": first line is not valid UTF-8");
    };
    // A line feed byte is never part of a longer sequence, so the line ends at the first one
    // whether or not the bytes before it are valid.
    std::u32string text;
    Utf8Decoder decoder;
    char block[kReadBlock];
    bool lineEnded = false;
    while (!lineEnded && in) {
        in.read(block, sizeof block);
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t i = 0; i < got && !lineEnded; ++i) {
            switch (decoder.Put(static_cast<unsigned char>(block[i]))) {
                case Utf8Decoder::Step::Invalid:
                    throw notUtf8();
                case Utf8Decoder::Step::Pending:
                    break;
                case Utf8Decoder::Step::Done: {
                    const char32_t c = decoder.codePoint();
                    lineEnded = c == U'\n';
                    if (c != U'\r' && !lineEnded && text.size() < keep) {
                        text.push_back(c);
                    }
                    break;
                }
            }
        }
    }
    if (in.bad()) {
        throw TextFileError(file.u8string() + ": read failed");
    }
    if (decoder.midSequence()) {
        throw notUtf8();
    }
    return text;
}
