// Runs one install stage of the package plan on an install directory whose staging directory
// holds the archives, and prints its time in seconds and the peak of the disk space it took
// beyond what was used before, in bytes; this tree's stage checks the archives against a release
// manifest, as a signed release has it. Built against this tree and, by scripts/bench, against
// the commit before the stage kept a backup, so both are timed by the same code.
//   install_stage_run INSTALL_DIR
#include <sys/statvfs.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <thread>

#ifdef UPDATER_BENCH_PARENT
// The stage was a private part of the worker then. What the worker's header includes comes
// first, so that only the worker's own declaration is opened up.
#include <map>
#include <memory>
#include <string>

#include "download_events.h"
#include "https_client.h"
#include "update_plan.h"
#include "update_state.h"
#define private public
#include "download_worker.h"
#undef private
#else
#include <fstream>
#include <iterator>

#include "install_stage.h"
#include "sha256.h"
#endif

namespace {

std::uint64_t UsedBytes(const char* dir) {
    struct statvfs s;
    if (statvfs(dir, &s) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(s.f_blocks - s.f_bfree) * s.f_frsize;
}

#ifndef UPDATER_BENCH_PARENT
// The manifest a signed release gives the staged archives, made before the clock starts, so that
// the stage's own check of every archive against it is timed.
ReleaseManifest SignedStaging(const std::filesystem::path& install) {
    ReleaseManifest manifest;
    manifest.serial = 1;
    for (const auto& entry : std::filesystem::directory_iterator(install / "tempFiles")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        manifest.archives.push_back(
            {entry.path().filename().u8string(), bytes.size(), Sha256Hex(bytes), ""});
    }
    return manifest;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: install_stage_run INSTALL_DIR\n");
        return 2;
    }
    const std::filesystem::path install = argv[1];
#ifndef UPDATER_BENCH_PARENT
    StageSettings stage{install, "Linux", "CP210x_VCP_Mac", std::chrono::milliseconds(0)};
    stage.manifest = SignedStaging(install);
#endif
    const std::uint64_t before = UsedBytes(argv[1]);
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> peak{before};
    std::thread sampler([&] {
        while (!done) {
            peak = std::max<std::uint64_t>(peak, UsedBytes(argv[1]));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    try {
#ifdef UPDATER_BENCH_PARENT
        DownloadSettings settings{{}, "Linux", install, {}, std::chrono::milliseconds(0)};
        settings.state.CP210x_VCP_DriverDirectory = "CP210x_VCP_Mac";
        DownloadWorker(settings, nullptr).InstallStage(UpdatePlan::Package, true);
#else
        InstallStage(stage).Run(UpdatePlan::Package, true);
#endif
    } catch (const std::exception& e) {
        done = true;
        sampler.join();
        std::fprintf(stderr, "the install stage failed: %s\n", e.what());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
    sampler.join();
    std::printf("%.3f %llu\n", seconds, static_cast<unsigned long long>(peak - before));
    return 0;
}
