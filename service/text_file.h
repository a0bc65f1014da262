// Reading the first line of a text file and strict UTF-8 decoding, as the installed versions
// and the language file need them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A file that exists but cannot be read, or a first line that is not valid UTF-8; what() names
// the file and the reason.
class TextFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The code points of `bytes`, or nothing when they are not valid UTF-8 (overlong forms,
// surrogates and values above U+10FFFF included).
std::optional<std::u32string> DecodeUtf8Strict(std::string_view bytes);

std::string EncodeUtf8(std::u32string_view text);

// The file's first line (its bytes up to and including the first line feed, or the whole file
// when it holds none) decoded strictly as UTF-8, with every carriage return and line feed
// removed. The line is read and checked to its end however long it is, but only its first
// `keep` characters are kept, so memory stays bounded whatever the file holds. Throws
// TextFileError when the file is not a regular file (a directory or a FIFO, say), cannot be
// opened or read, or the line is not valid UTF-8 anywhere along its length.
std::u32string ReadFirstLineText(const std::filesystem::path& file, std::size_t keep);
