#include "zip_reader.h"

#include <zip.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kReadBlock = 256 * 1024;

// The Unix file type in the upper half of a zip entry's external attributes.
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixSymlink = 0120000;
constexpr std::uint32_t kUnixDirectory = 0040000;

struct FileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string OpenErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

void ZipReader::Discard::operator()(zip* archive) const {
    zip_discard(archive);
}

// libzip takes UTF-8 names on every platform. No consistency check at opening: it refuses
// archives that unzip reads, one holding a name twice (the later entry wins) and one written as a
// stream, whose local headers leave sizes and checksums to the data descriptors. Every entry's
// data is still checked against its checksum as it is read.
ZipReader::ZipReader(const std::filesystem::path& archive) : m_name(archive.u8string()) {
    int code = 0;
    m_zip.reset(zip_open(m_name.c_str(), ZIP_RDONLY, &code));
    if (!m_zip) {
        throw ZipError("cannot open " + m_name + ": " + OpenErrorText(code));
    }
}

std::size_t ZipReader::size() const {
    return static_cast<std::size_t>(zip_get_num_entries(m_zip.get(), 0));
}

ZipEntry ZipReader::entry(std::size_t index) const {
    const char* name = zip_get_name(m_zip.get(), index, ZIP_FL_ENC_GUESS);
    if (!name) {
        throw ZipError(m_name + ": " + zip_strerror(m_zip.get()));
    }
    ZipEntry result{name, false, false};
    std::uint8_t opsys = 0;
    std::uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_zip.get(), index, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
        const std::uint32_t type = (attributes >> 16) & kUnixTypeMask;
        result.isSymlink = type == kUnixSymlink;
        result.isDirectory = type == kUnixDirectory;
    }
    result.isDirectory = result.isDirectory || (!result.name.empty() && result.name.back() == '/');
    zip_stat_t stat;
    if (zip_stat_index(m_zip.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
        result.size = stat.size;
    }
    return result;
}

void ZipReader::Read(std::size_t index,
                     const std::function<void(const char*, std::size_t)>& sink) const {
    std::unique_ptr<zip_file_t, FileClose> file(zip_fopen_index(m_zip.get(), index, 0));
    if (!file) {
        throw ZipError(m_name + ": " + zip_strerror(m_zip.get()));
    }
    std::vector<char> block(kReadBlock);
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), block.data(), block.size());
        if (n < 0) {
            throw ZipError(m_name + ": " + zip_file_strerror(file.get()));
        }
        if (n == 0) {
            return;
        }
        sink(block.data(), static_cast<std::size_t>(n));
    }
}
