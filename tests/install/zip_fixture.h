// Small zip archives written for tests, hostile names and symbolic links included.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct FixtureEntry {
    enum class Kind { File, Directory, Symlink };
    std::string name;     // stored as given, "../" and all
    std::string content;  // a link's target for Kind::Symlink
    Kind kind = Kind::File;
};

// Writes the entries, compressed, in the order given, creating missing parent directories;
// throws on failure.
void WriteZip(const std::filesystem::path& archive, const std::vector<FixtureEntry>& entries);

// Writes files (Kind::File only) stored as `zip -0 - files | cat` does: each local header
// leaves the checksum to a data descriptor after the data. Names may repeat.
void WriteStreamedZip(const std::filesystem::path& archive,
                      const std::vector<FixtureEntry>& entries);

enum class Damage {
    UnreadableDirectory,  // no end-of-directory record to be found
    BadChecksum,          // the first entry's recorded CRC differs from its data's
    TruncatedEntry,       // the first entry's compressed data ends half-way
};

// Spoils an archive written by WriteZip in place.
void DamageZip(const std::filesystem::path& archive, Damage damage);

// Puts `bytes` before an archive written by WriteZip or WriteStreamedZip, as a self-extracting
// program stands before its archive. With `shiftOffsets` false the offsets stay counted from
// the archive's own start, as `cat program archive` leaves them; with true they count from the
// file's start, as `zip -A` makes them.
void PrependToZip(const std::filesystem::path& archive, const std::string& bytes,
                  bool shiftOffsets);

// Puts `bytes` between the central directory and the end-of-directory record, which moves the
// record as far as bytes before the archive would.
void InsertBeforeEndRecord(const std::filesystem::path& archive, const std::string& bytes);
