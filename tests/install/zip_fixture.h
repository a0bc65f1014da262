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
