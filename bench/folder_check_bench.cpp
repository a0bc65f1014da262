// The cost of the install directory's check on Windows, which judges every entry inside by its
// owner and list before each install and each start of the tool.
//   folder_check_bench [--files 3000] [--rounds 9]
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "install_directory.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const std::uint64_t files = NumberOption(argc, argv, "files", 3000);
    const std::uint64_t rounds = NumberOption(argc, argv, "rounds", 9);
    TempDir tmp;
    const fs::path install = tmp.path() / "Teval" / "nV420Updater";
    CreateInstallDirectory(install);
    // As an installed tool lies: a few dozen folders of files, each entry counted.
    std::uint64_t entries = 0;
    for (std::uint64_t i = 0; entries < files; ++i) {
        const fs::path dir = install / "files" / ("group" + std::to_string(i % 40));
        if (!fs::exists(dir)) {
            fs::create_directories(dir);
            ++entries;
        }
        WriteFile(dir / ("part" + std::to_string(i) + ".bin"), "x");
        ++entries;
    }
    std::vector<double> checks;
    std::vector<double> repairs;
    for (std::uint64_t round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        CheckInstallDirectory(install);
        checks.push_back(SecondsSince(start) * 1000);
        start = std::chrono::steady_clock::now();
        CreateInstallDirectory(install);
        repairs.push_back(SecondsSince(start) * 1000);
    }
    std::printf(
        "install directory check, %llu entries: median %.1f ms, slowest %.1f ms "
        "(goal: under 100 ms); at the start-up: median %.1f ms\n",
        static_cast<unsigned long long>(entries), Median(checks), Percentile(checks, 1.0),
        Median(repairs));
    return 0;
}
