/*
 * Writes small zip archives to disk and alters finished ones byte by byte. One writer hands its
 * entries to libzip, the other assembles the records by hand in a string. The editing functions
 * load a whole file, find its records by their "PK" signatures, patch or insert bytes and write
 * everything back, so an archive must be written before it can be edited. Nothing but the file on
 * disk passes from one call to the next.
 */
#include "zip_fixture.h"

#include <zip.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// 2026-01-01 12:00 UTC.
constexpr time_t kFixedTime = 1767268800;

// Frees the handle without writing, so a WriteZip that throws half-way puts no partial archive on
// disk.
struct Discard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// The CRC-32 that zip records, worked out bit by bit from the low end; empty data gives 0.
std::uint32_t Crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    // Unsigned, since a sign-extended byte of 0x80 or more would also flip the upper 24 bits.
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // The mask is all ones when the bit shifted out is 1, else 0.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Low byte first, as zip stores numbers: 0x031E becomes 1E 03. Bits above the sixteenth are
// dropped.
void Put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Reads from the highest byte down; at() throws when fewer than four bytes are left.
std::uint32_t Get32(const std::string& in, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(in.at(at + static_cast<std::size_t>(i)));
    }
    return value;
}

// Swaps four bytes for four, so later offsets hold; `at` must lie at least four bytes before the
// end.
void Set32(std::string& in, std::size_t at, std::uint32_t value) {
    std::string bytes;
    Put32(bytes, value);
    in.replace(at, 4, bytes);
}

// A file that cannot be opened gives an empty string; the callers then throw because they find no
// signature.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

}  // namespace

void WriteZip(const std::filesystem::path& archive, const std::vector<FixtureEntry>& entries) {
    std::filesystem::create_directories(archive.parent_path());
    int code = 0;
    std::unique_ptr<zip_t, Discard> z(
        zip_open(archive.u8string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!z) {
        throw std::runtime_error("cannot create " + archive.u8string());
    }
    for (const FixtureEntry& e : entries) {
        zip_int64_t index = -1;
        if (e.kind == FixtureEntry::Kind::Directory) {
            index = zip_dir_add(z.get(), e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The buffer is read only by zip_close below, while `entries` is still alive.
            zip_source_t* source =
                zip_source_buffer(z.get(), e.content.data(), e.content.size(), 0);
            // On success the archive owns the source; on failure it is still the caller's to free.
            index = zip_file_add(z.get(), e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(source);
            }
        }
        if (index < 0) {
            throw std::runtime_error("cannot add " + e.name + ": " + zip_strerror(z.get()));
        }
        if (e.kind == FixtureEntry::Kind::Symlink) {
            // The upper 16 bits hold the Unix mode: 0120000 marks a link, 0777 its permissions.
            // The entry's data is the target.
            zip_file_set_external_attributes(z.get(), index, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
        }
        // A fixed time, so that the same entries always make the same bytes.
        zip_file_set_mtime(z.get(), static_cast<zip_uint64_t>(index), kFixedTime, 0);
    }
    // A failed close leaves the handle alive, so its error can be read and Discard still frees it.
    if (zip_close(z.get()) != 0) {
        throw std::runtime_error("cannot write " + archive.u8string() + ": " +
                                 zip_strerror(z.get()));
    }
    // A successful close has freed the handle; Discard must not do so again.
    z.release();
}

void WriteStreamedZip(const std::filesystem::path& archive,
                      const std::vector<FixtureEntry>& entries) {
    constexpr std::uint32_t kDataDescriptorFlag = 1u << 3;
    std::string out;
    std::string directory;
    for (const FixtureEntry& e : entries) {
        // Taken before the local header is appended, as the central header must point at it. After
        // a first entry "a" holding "hi" the next offset is 30 + 1 + 2 + 16 = 49.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = Crc32(e.content);
        const auto size = static_cast<std::uint32_t>(e.content.size());
        const auto nameLength = static_cast<std::uint32_t>(e.name.size());
        out += "PK\x03\x04";
        Put16(out, 10);  // version needed
        Put16(out, kDataDescriptorFlag);
        Put16(out, 0);  // stored
        Put32(out, 0);  // time and date
        // As zip writes to a pipe: the checksum is left to the data descriptor, the sizes of a
        // stored file are known before it.
        Put32(out, 0);
        Put32(out, size);
        Put32(out, size);
        Put16(out, nameLength);
        Put16(out, 0);
        out += e.name + e.content;
        out += "PK\x07\x08";
        Put32(out, crc);
        Put32(out, size);
        Put32(out, size);

        directory += "PK\x01\x02";
        Put16(directory, 0x031E);  // made by: Unix
        Put16(directory, 10);
        Put16(directory, kDataDescriptorFlag);
        Put16(directory, 0);
        Put32(directory, 0);
        // Unlike the local header, the directory holds the real checksum.
        Put32(directory, crc);
        Put32(directory, size);
        Put32(directory, size);
        Put16(directory, nameLength);
        Put16(directory, 0);  // extra
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0100644u << 16);
        Put32(directory, offset);
        directory += e.name;
    }
    // Read before the directory is appended, so that it is the position of the first central
    // header.
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    out += "PK\x05\x06";
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    // No archive comment, so the record is 22 bytes long and ends the file.
    Put16(out, 0);
    std::filesystem::create_directories(archive.parent_path());
    WriteAll(archive, out);
}

void DamageZip(const std::filesystem::path& archive, Damage damage) {
    std::string bytes = ReadAll(archive);
    // WriteZip puts the first local header at the start; its central header is the first one.
    const std::size_t central = bytes.find("PK\x01\x02");
    const std::size_t end = bytes.rfind("PK\x05\x06");
    // rfind from position 0 matches at the very start or not at all.
    if (bytes.rfind("PK\x03\x04", 0) != 0 || central == std::string::npos ||
        end == std::string::npos) {
        throw std::runtime_error(archive.string() + " is not an archive of WriteZip's");
    }
    switch (damage) {
        case Damage::UnreadableDirectory:
            // Breaks the signature without changing the file's length.
            bytes[end + 2] = 'x';
            break;
        case Damage::BadChecksum:
            // The CRC is at 14 in the local header and at 16 in the central one; flipping the same
            // bit in both keeps the two copies in agreement.
            Set32(bytes, 14, Get32(bytes, 14) ^ 1u);
            Set32(bytes, central + 16, Get32(bytes, central + 16) ^ 1u);
            break;
        case Damage::TruncatedEntry: {
            // The compressed size: 101 becomes 50. The data stays in the file and the uncompressed
            // size keeps its value; an empty first entry would not change.
            const std::uint32_t half = Get32(bytes, 18) / 2;
            Set32(bytes, 18, half);
            Set32(bytes, central + 20, half);
            break;
        }
    }
    WriteAll(archive, bytes);
}

void PrependToZip(const std::filesystem::path& archive, const std::string& bytes,
                  bool shiftOffsets) {
    std::string zip = ReadAll(archive);
    const std::size_t end = zip.rfind("PK\x05\x06");
    // The record's fixed part is 22 bytes; this keeps the read at end + 16 inside the file.
    if (end == std::string::npos || end + 22 > zip.size()) {
        throw std::runtime_error(archive.string() + " has no end-of-directory record");
    }
    if (shiftOffsets) {
        const auto shift = static_cast<std::uint32_t>(bytes.size());
        const std::uint32_t directory = Get32(zip, end + 16);
        // Each central header: 46 bytes, then the name, the extra field and the comment.
        for (std::size_t at = directory; zip.compare(at, 4, "PK\x01\x02") == 0;) {
            // Offset 42 points at the entry's local header: behind 1000 new bytes, 0 becomes 1000.
            Set32(zip, at + 42, Get32(zip, at + 42) + shift);
            const auto get16 = [&](std::size_t offset) {
                return static_cast<std::size_t>(static_cast<unsigned char>(zip.at(offset)) |
                                                static_cast<unsigned char>(zip.at(offset + 1))
                                                    << 8);
            };
            // The three lengths are at 28, 30 and 32; a 9-byte name alone gives a step of 55.
            at += 46 + get16(at + 28) + get16(at + 30) + get16(at + 32);
        }
        Set32(zip, end + 16, directory + shift);
    }
    // Joined last, so that the positions above count from the archive's own start.
    WriteAll(archive, bytes + zip);
}

void InsertBeforeEndRecord(const std::filesystem::path& archive, const std::string& bytes) {
    std::string zip = ReadAll(archive);
    const std::size_t end = zip.rfind("PK\x05\x06");
    if (end == std::string::npos) {
        throw std::runtime_error(archive.string() + " has no end-of-directory record");
    }
    // The recorded directory offset and size stay as they were. A directory of 47 bytes at offset
    // 49 puts the record at 96; after ten inserted bytes it stands at 106.
    WriteAll(archive, zip.insert(end, bytes));
}
