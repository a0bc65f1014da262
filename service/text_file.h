// Reading the first line of a small text file and strict UTF-8 decoding, as the installed
// versions and the language file need them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A file that exists but cannot be read, or a first line that is not valid UTF-8.
class TextFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The longest first line read, line feed aside; every file read this way holds a few bytes.
inline constexpr std::size_t kMaxFirstLine = 64 * 1024;

// The file's bytes up to and including its first line feed, or the whole file when it holds
// none. Throws TextFileError when the file is not a regular file (a directory or a FIFO, say),
// cannot be opened or read, or its first line is longer than kMaxFirstLine bytes.
std::string ReadFirstLineBytes(const std::filesystem::path& file);

// The code points of `bytes`, or nothing when they are not valid UTF-8 (overlong forms,
// surrogates and values above U+10FFFF included).
std::optional<std::u32string> DecodeUtf8Strict(std::string_view bytes);

std::string EncodeUtf8(std::u32string_view text);

// The first line decoded strictly as UTF-8 with every carriage return and line feed removed.
// Throws TextFileError when the file cannot be read or the line is not valid UTF-8.
std::u32string ReadFirstLineText(const std::filesystem::path& file);
