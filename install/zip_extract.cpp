#include "zip_extract.h"

#include <algorithm>
#include <set>
#include <vector>

#include "entry_path.h"
#include "output_file.h"
#include "zip_reader.h"

namespace fs = std::filesystem;

namespace {

// A link in the way is removed, never followed; so is a file where a directory belongs, as a
// later archive replaces whatever an earlier one left under the same name.
void MakeRealDirectory(const fs::path& dir) {
    const fs::file_status status = fs::symlink_status(dir);
    if (fs::is_directory(status)) {
        return;
    }
    if (status.type() != fs::file_type::not_found) {
        fs::remove(dir);
    }
    fs::create_directory(dir);
}

void ClearPlaceForFile(const fs::path& file) {
    const fs::file_status status = fs::symlink_status(file);
    if (fs::is_directory(status)) {
        fs::remove_all(file);
    } else if (status.type() != fs::file_type::not_found) {
        fs::remove(file);
    }
}

}  // namespace

void CheckArchive(const fs::path& archive) {
    const ZipReader reader(archive);
    for (std::size_t i = 0; i < reader.size(); ++i) {
        reader.Read(i, [](const char*, std::size_t) {});
    }
}

void ExtractArchive(const fs::path& archive, const fs::path& targetDir, bool backslashSeparates) {
    const ZipReader reader(archive);
    // Directories this extraction has made or checked; nothing it writes turns them into links.
    std::set<fs::path> realDirectories;
    const auto enterDirectory = [&](const fs::path& dir) {
        if (realDirectories.insert(dir).second) {
            MakeRealDirectory(dir);
        }
    };
    for (std::size_t i = 0; i < reader.size(); ++i) {
        const ZipEntry entry = reader.entry(i);
        const std::vector<std::string> parts = ContainedEntryParts(entry.name, backslashSeparates);
        if (entry.isSymlink || parts.empty()) {
            continue;
        }
        const bool isDirectory =
            entry.isDirectory || (backslashSeparates && entry.name.back() == '\\');
        // The directories on the way, then the entry's own path.
        std::vector<fs::path> steps;
        fs::path path = targetDir;
        for (const std::string& part : parts) {
            path /= fs::u8path(part);
            steps.push_back(path);
        }
        // The parts should already keep every step inside; but a join the platform reads in
        // its own way (a drive or a root replaces the path on Windows) must not decide alone.
        if (!std::all_of(steps.begin(), steps.end(), [&](const fs::path& step) {
                return LiesLexicallyBelow(step, targetDir);
            })) {
            continue;
        }
        steps.pop_back();
        for (const fs::path& dir : steps) {
            enterDirectory(dir);
        }
        if (isDirectory) {
            enterDirectory(path);
            continue;
        }
        if (realDirectories.count(path) != 0) {
            // A file replaces a directory of this run; what lay below it must be checked anew.
            realDirectories.clear();
        }
        ClearPlaceForFile(path);
        OutputFile out(path);
        reader.Read(i, [&](const char* data, std::size_t size) { out.Write(data, size); });
        out.Close();
    }
}
