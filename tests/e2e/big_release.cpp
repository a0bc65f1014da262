/*
 * Builds the two sides that a test of the big release compares: the catalogue that offers it and
 * the installation it should leave behind. Both start from the demo catalogue and add the same
 * numbered noise files, made from shared names, sizes and numbers, so the archive's entries and
 * the laid files must change together.
 */
#include "big_release.h"
#include "sha256.h"

#include <fstream>
#include <string>
#include <vector>

#include "demo_build.h"
#include "install_tree.h"
#include "noise.h"
#include "temp_dir.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;

namespace {

// 200 files of 200 KiB make 40,000 KiB, about 39 MiB, on top of the demo's own package files.
constexpr int kBigFiles = 200;
constexpr std::size_t kBigFileSize = 200 * 1024;

// Serves both as the entry name in the zip and as the path below the installation: 7 gives
// "files/big/part7.bin".
std::string BigName(int i) {
    return "files/big/part" + std::to_string(i) + ".bin";
}

}  // namespace

fs::path MakeBigCatalogue(const fs::path& dir) {
    const SessionPaths& paths = kDemoPaths;
    const fs::path catalogue = dir / "catalogue";
    fs::create_directories(catalogue / "roots");
    fs::create_directories(catalogue / "downloads");
    // Links stay links here instead of being followed.
    fs::copy(paths.catalogue / "roots" / "release-2", catalogue / "roots" / "big",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::copy(paths.catalogue / "downloads" / "2", catalogue / "downloads" / "2",
             fs::copy_options::recursive);
    std::vector<FixtureEntry> entries;
    const fs::path files = paths.catalogue / "unpacked" / "2";
    for (const auto& entry : fs::recursive_directory_iterator(files / "files")) {
        if (entry.is_regular_file()) {
            // Names are taken relative to the folder above "files", so they keep that prefix and
            // match BigName.
            entries.push_back(
                {fs::relative(entry.path(), files).generic_string(), ReadFile(entry.path())});
        }
    }
    for (int i = 0; i < kBigFiles; ++i) {
        entries.push_back({BigName(i), Noise(kBigFileSize, static_cast<std::uint32_t>(i))});
    }
    // Takes the place of the package copied above; written before that copy, it would make
    // fs::copy fail on an existing file.
    WriteZip(catalogue / "downloads" / "2" / "files.zip", entries);
    return catalogue;
}

void LayRelease(int release, const fs::path& where) {
    const SessionPaths& paths = kDemoPaths;
    fs::create_directories(where);
    const std::string tool =
        release == 1 ? "CoordinatorUpgrade-1.0.app" : "CoordinatorUpgrade-1.1.app";
    const fs::path unpacked = paths.catalogue / "unpacked" / std::to_string(release);
    for (const std::string& name :
         {tool, std::string("files"), std::string("intermediate"), kDriver}) {
        CopyEntry(unpacked / name, where / name);
    }
    CopyEntry(paths.catalogue / "downloads" / std::to_string(release) / "update.zip",
              where / "update.zip");
    if (release == 2) {
        // Installed from the signed catalogue, whose serial the install keeps; release 1 is
        // laid as an installation made before releases were signed.
        std::ofstream(where / "releaseSerial", std::ios::binary) << "2\n";
        // And the digest of the tool archive it unzipped, which unzip leaves beside it.
        std::ofstream(where / "releaseToolDigest", std::ios::binary)
            << Sha256Hex(ReadFile(where / "update.zip")) << "\n";
        for (int i = 0; i < kBigFiles; ++i) {
            fs::create_directories((where / BigName(i)).parent_path());
            // Same size and number as the zip entry of this name.
            std::ofstream(where / BigName(i), std::ios::binary)
                << Noise(kBigFileSize, static_cast<std::uint32_t>(i));
        }
    }
}
