// Unpacking speed: ExtractZipFile against unzip -q on the same archive of a few thousand files.
//   extract_bench [--mib 200] [--files 3000] [--rounds 3]
#include <cstdio>
#include <iostream>

#include "bench_support.h"
#include "install_stage.h"
#include "run_process.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const std::uint64_t mib = NumberOption(argc, argv, "mib", 200);
    const std::uint64_t files = NumberOption(argc, argv, "files", 3000);
    const std::uint64_t rounds = NumberOption(argc, argv, "rounds", 3);
    TempDir tmp;
    const fs::path tree = tmp.path() / "tree";
    // Deflate shrinks the generated content to about 4/9 of its size.
    const std::uint64_t fileSize = (mib << 20) * 9 / 4 / files;
    for (std::uint64_t i = 0; i < files; ++i) {
        // Files are dealt out in turn to 40 directories, 75 in each with the default 3000.
        const fs::path dir = tree / "files" / ("group" + std::to_string(i % 40));
        fs::create_directories(dir);
        // Sizes run from half to one and a half times fileSize in seven steps that average
        // fileSize. With the defaults fileSize is 157286 bytes, so i % 7 == 0 gives 78643 and i %
        // 7 == 6 gives 235929.
        WriteGeneratedFile(dir / ("part" + std::to_string(i) + ".bin"),
                           fileSize / 2 + fileSize * (i % 7) / 6, static_cast<std::uint32_t>(i),
                           true);
    }
    const fs::path archive = tmp.path() / "files.zip";
    ZipDirectoryEntry(tree, "files", archive, false);
    // Measured from the finished archive, since the 4/9 above is only an estimate.
    const double archiveMib = static_cast<double>(fs::file_size(archive)) / (1 << 20);

    double ours = 1e30;
    double unzip = 1e30;
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const fs::path install = tmp.path() / "install";
        const fs::path plain = tmp.path() / "unzip";
        // Both targets start empty in each round, so neither side pays for replacing old files and
        // unzip has no reason to ask about overwriting.
        fs::remove_all(install);
        fs::remove_all(plain);
        fs::create_directories(install);
        fs::create_directories(plain);
        // The copy and the stage's construction come before the clock starts, leaving only the
        // unpacking in the time.
        fs::copy_file(archive, install / "files.zip");
        InstallStage stage({install, "Linux", "", std::chrono::milliseconds(0)});

        auto start = std::chrono::steady_clock::now();
        stage.ExtractZipFile(install / "files.zip");
        ours = std::min(ours, SecondsSince(start));

        start = std::chrono::steady_clock::now();
        // Without -d, unzip unpacks into its working directory.
        const ProcessResult result = RunProcess("unzip", {"-q", archive.string()}, plain);
        unzip = std::min(unzip, SecondsSince(start));
        if (!result.succeeded()) {
            std::cerr << "unzip failed\n";
            return 1;
        }
    }
    // This ratio compares times, not speeds, so lower is better: 2.2 s against 2.0 s for unzip
    // gives 1.10, just at the goal.
    std::printf(
        "extract %.0f MiB archive, %llu files, best of %llu: ExtractZipFile %.2f s, "
        "unzip -q %.2f s, ratio %.2f (goal <= 1.10)\n",
        archiveMib, static_cast<unsigned long long>(files), static_cast<unsigned long long>(rounds),
        ours, unzip, ours / unzip);
    return 0;
}
