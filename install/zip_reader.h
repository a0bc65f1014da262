// Reading zip archives entry by entry; the one place that includes libzip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

struct zip;

// A damaged or unreadable archive; the text is libzip's.
class ZipError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ZipEntry {
    std::string name;        // UTF-8, separators as stored
    bool isDirectory;        // a Unix directory or a name ending with '/'
    bool isSymlink;          // recorded as a symbolic link by a Unix archiver
    std::uint64_t size = 0;  // uncompressed, as the archive's directory announces it
};

class ZipReader {
  public:
    // Opens the archive and reads its central directory; bytes before the archive, as a
    // self-extracting archive has them, are passed over. Throws ZipError.
    explicit ZipReader(const std::filesystem::path& archive);

    std::size_t size() const;
    ZipEntry entry(std::size_t index) const;

    // Hands the entry's uncompressed bytes to `sink` in blocks and checks them against the
    // stored checksum at the end; throws ZipError.
    void Read(std::size_t index, const std::function<void(const char*, std::size_t)>& sink) const;

  private:
    struct Discard {
        void operator()(zip* archive) const;
    };

    std::string m_name;
    std::unique_ptr<zip, Discard> m_zip;
};
