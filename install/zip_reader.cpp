#include "zip_reader.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t kReadBlock = 256 * 1024;

// The Unix file type in the upper half of a zip entry's external attributes.
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixSymlink = 0120000;
constexpr std::uint32_t kUnixDirectory = 0040000;

// The end-of-directory record: its fixed part, and the longest comment that may follow it.
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kLongestComment = 0xFFFF;

struct FileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;

std::uint32_t Little(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// How many bytes stand before the archive proper, as a self-extracting program stands before
// its archive when it was simply put in front. The archive's offsets then still count from its
// own first byte, and libzip, which takes them as they are, finds no central directory. As
// unzip does, the distance between where the end-of-directory record says the directory ends
// and where the record really lies tells the length of what comes before. 0 when nothing
// does, when the archive is already counted from the file's start (as `zip -A` leaves it), and
// whenever the records do not add up: libzip then judges the file as it is.
zip_uint64_t BytesBeforeArchive(zip_source_t* file) {
    if (zip_source_open(file) != 0) {
        return 0;
    }
    struct Closing {
        zip_source_t* source;
        ~Closing() { zip_source_close(source); }
    } closing{file};
    if (zip_source_seek(file, 0, SEEK_END) != 0) {
        return 0;
    }
    const zip_int64_t size = zip_source_tell(file);
    if (size < static_cast<zip_int64_t>(kEndRecordSize)) {
        return 0;
    }
    const auto tailSize =
        std::min<zip_uint64_t>(static_cast<zip_uint64_t>(size), kEndRecordSize + kLongestComment);
    const zip_uint64_t tailStart = static_cast<zip_uint64_t>(size) - tailSize;
    std::vector<unsigned char> tail(tailSize);
    if (zip_source_seek(file, static_cast<zip_int64_t>(tailStart), SEEK_SET) != 0 ||
        zip_source_read(file, tail.data(), tailSize) != static_cast<zip_int64_t>(tailSize)) {
        return 0;
    }
    // The last record signature whose comment ends within the file, as unzip picks it.
    for (std::size_t at = tailSize - kEndRecordSize + 1; at-- > 0;) {
        const unsigned char* record = tail.data() + at;
        if (Little(record, 4) != 0x06054B50 ||
            at + kEndRecordSize + Little(record + 20, 2) > tailSize) {
            continue;
        }
        const std::uint32_t directorySize = Little(record + 12, 4);
        const std::uint32_t directoryOffset = Little(record + 16, 4);
        // Larger archives keep these in records of their own, which are left to libzip.
        if (directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
            return 0;
        }
        const zip_uint64_t recordStart = tailStart + at;
        if (recordStart < zip_uint64_t{directorySize} + directoryOffset) {
            return 0;
        }
        const zip_uint64_t before = recordStart - directorySize - directoryOffset;
        if (before == 0 || directorySize == 0) {
            return before;
        }
        // Bytes between the directory and the record would give the same distance; only a
        // central header where the directory should begin shows that they stand in front.
        unsigned char signature[4];
        if (zip_source_seek(file, static_cast<zip_int64_t>(before + directoryOffset), SEEK_SET) !=
                0 ||
            zip_source_read(file, signature, 4) != 4 || Little(signature, 4) != 0x02014B50) {
            return 0;
        }
        return before;
    }
    return 0;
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
    zip_error_t error;
    zip_error_init(&error);
    const auto fail = [&] {
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ZipError("cannot open " + m_name + ": " + text);
    };
    Source source(zip_source_file_create(m_name.c_str(), 0, -1, &error));
    if (!source) {
        fail();
    }
    // The archive is read through a source that starts where the archive does, so every
    // offset in it counts from there.
    if (const zip_uint64_t before = BytesBeforeArchive(source.get())) {
        source.reset(zip_source_file_create(m_name.c_str(), before, -1, &error));
        if (!source) {
            fail();
        }
    }
    m_zip.reset(zip_open_from_source(source.get(), ZIP_RDONLY, &error));
    if (!m_zip) {
        fail();
    }
    source.release();  // the archive owns it now
    zip_error_fini(&error);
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
