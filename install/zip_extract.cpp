#include "zip_extract.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "entry_path.h"
#include "zip_reader.h"

namespace fs = std::filesystem;

namespace {

// A link in the way is removed, never followed; so is a file where a directory belongs, as a
// later archive replaces whatever an earlier one left under the same name.
void MakeRealDirectory(InstallDisk& disk, const fs::path& dir) {
    const fs::file_type type = disk.Type(dir);
    if (type == fs::file_type::directory) {
        return;
    }
    if (type != fs::file_type::not_found) {
        disk.RemoveAll(dir);
    }
    disk.CreateDirectory(dir);
}

void ClearPlaceForFile(InstallDisk& disk, const fs::path& file) {
    if (disk.Type(file) != fs::file_type::not_found) {
        disk.RemoveAll(file);
    }
}

}  // namespace

void CheckArchive(const fs::path& archive) {
    const ZipReader reader(archive);
    for (std::size_t i = 0; i < reader.size(); ++i) {
        reader.Read(i, [](const char*, std::size_t) {});
    }
}

void ExtractArchive(const fs::path& archive, const fs::path& targetDir, bool backslashSeparates,
                    InstallDisk& disk) {
    const ZipReader reader(archive);
    // Directories this extraction has made or checked; nothing it writes turns them into links.
    std::set<fs::path> realDirectories;
    const auto enterDirectory = [&](const fs::path& dir) {
        if (realDirectories.insert(dir).second) {
            MakeRealDirectory(disk, dir);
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
        ClearPlaceForFile(disk, path);
        const std::unique_ptr<DiskFile> out = disk.Create(path);
        reader.Read(i, [&](const char* data, std::size_t size) { out->Write(data, size); });
        out->Close();
    }
}
