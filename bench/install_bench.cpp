// The whole install stage of the package plan (moving or removing the old installation, the
// copy, the unpacking) of an archive of a few thousand files over a like-sized old
// installation, timed by install_stage_run as this tree builds it and, with --parent, as an
// earlier commit built it (by default named as the commit before the backup), in alternated
// rounds.
//   install_bench [--mib 200] [--files 3000] [--rounds 5] [--parent PATH]
//                 [--parent-name TEXT] [--goal HUNDREDTHS]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Run {
    double seconds = 0;
    double peakMib = 0;
};

// Fills `dir` with a "files" tree of `count` generated files of about `mib` MiB compressed.
void MakeTree(const fs::path& dir, std::uint64_t mib, std::uint64_t count, std::uint32_t seed) {
    const std::uint64_t fileSize = (mib << 20) * 9 / 4 / count;
    for (std::uint64_t i = 0; i < count; ++i) {
        const fs::path group = dir / "files" / ("group" + std::to_string(i % 40));
        fs::create_directories(group);
        WriteGeneratedFile(group / ("part" + std::to_string(i) + ".bin"),
                           fileSize / 2 + fileSize * (i % 7) / 6,
                           static_cast<std::uint32_t>(i) + seed, true);
    }
    fs::create_directories(dir / "intermediate");
    WriteGeneratedFile(dir / "intermediate" / "part.bin", 1 << 20, seed, true);
}

std::uint64_t TreeBytes(const fs::path& dir) {
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            total += entry.file_size();
        }
    }
    return total;
}

Run RunStage(const fs::path& runner, const fs::path& install) {
    const std::string command = runner.string() + " '" + install.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    double seconds = 0;
    unsigned long long peak = 0;
    if (!pipe || std::fscanf(pipe.get(), "%lf %llu", &seconds, &peak) != 2) {
        throw std::runtime_error(command + " failed");
    }
    return {seconds, static_cast<double>(peak) / (1 << 20)};
}

Run Median(std::vector<Run> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    Run median = runs[runs.size() / 2];
    for (const Run& r : runs) {
        median.peakMib = std::max(median.peakMib, r.peakMib);
    }
    return median;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = NumberOption(argc, argv, "mib", 200);
    const std::uint64_t files = NumberOption(argc, argv, "files", 3000);
    const std::uint64_t rounds = NumberOption(argc, argv, "rounds", 5);
    fs::path parent;
    std::string parentName = "the commit before the backup";
    // The goal against that commit, in hundredths.
    const std::uint64_t goal = NumberOption(argc, argv, "goal", 110);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--parent") {
            parent = argv[i + 1];
        } else if (std::string(argv[i]) == "--parent-name") {
            parentName = argv[i + 1];
        }
    }
    const fs::path ours = fs::path(argv[0]).parent_path() / "install_stage_run";

    TempDir tmp;
    const fs::path release = tmp.path() / "release";
    MakeTree(release, mib, files, 0);
    const fs::path archives = tmp.path() / "archives";
    fs::create_directories(archives);
    ZipDirectoryEntry(release, "files", archives / "files.zip", false);
    ZipDirectoryEntry(release, "intermediate", archives / "intermediate.zip", false);
    const double archiveMib =
        static_cast<double>(fs::file_size(archives / "files.zip")) / (1 << 20);
    const double installMib = static_cast<double>(TreeBytes(release)) / (1 << 20);
    const fs::path old = tmp.path() / "old";
    MakeTree(old, mib, files, 7777);
    fs::remove_all(release);

    std::vector<Run> oursRuns;
    std::vector<Run> parentRuns;
    for (std::uint64_t round = 0; round < rounds; ++round) {
        for (const bool isParent : {false, true}) {
            if (isParent && parent.empty()) {
                continue;
            }
            const fs::path install = tmp.path() / "install";
            fs::remove_all(install);
            fs::copy(old, install, fs::copy_options::recursive);
            // An old installation has long been on the device when an update comes, while the
            // archives have just been downloaded: a stage that flushes its file system before
            // it commits must not be charged for writing the copy made here.
            ::sync();
            fs::copy(archives, install / "tempFiles", fs::copy_options::recursive);
            (isParent ? parentRuns : oursRuns)
                .push_back(RunStage(isParent ? parent : ours, install));
        }
    }
    const Run o = Median(oursRuns);
    std::printf(
        "install stage, %.0f MiB archive of %llu files over a like-sized installation, "
        "median of %llu: %.2f s, peak disk use %.0f MiB for a new installation of %.0f MiB "
        "(%.2fx)\n",
        archiveMib, static_cast<unsigned long long>(files), static_cast<unsigned long long>(rounds),
        o.seconds, o.peakMib, installMib, o.peakMib / installMib);
    if (!parent.empty()) {
        const Run p = Median(parentRuns);
        std::printf(
            "  %s: %.2f s, peak disk use %.0f MiB (%.2fx); time ratio %.2f (goal <= %.2f)\n",
            parentName.c_str(), p.seconds, p.peakMib, p.peakMib / installMib, o.seconds / p.seconds,
            static_cast<double>(goal) / 100);
    }
    return 0;
}
