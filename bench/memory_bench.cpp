// Peak resident memory of a whole update, with a small and with a large firmware archive, each
// in a child process of its own so the figures do not mix.
//   memory_bench [--small-mib 8] [--large-mib 1024]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "bench_support.h"
#include "temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The process's own high-water mark in KiB. Read by the child itself: the kernel's figure for
// a spawned child also counts its parent's pages from before the exec.
long OwnPeakRss() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = -1;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            break;
        }
    }
    return value;
}

// Runs the full plan against the service at `base` into `install` and writes its peak resident
// memory to `result`; the child's whole job.
int UpdateChild(const std::string& base, const fs::path& install, const fs::path& result) {
    UpdateState state;
    state.UpdateToolVersion = "3.2";
    state.CP210x_VCP_DriverDirectory = "CP210x_VCP_Mac";
    state.CP210x_VCP_DriverLink = base + "/dl/driver.zip";
    state.UpdateToolUrl = base + "/dl/update.zip";
    state.IntermediateUrl = base + "/dl/intermediate.zip";
    state.nV420PackageUrl = base + "/dl/files.zip";
    auto events = std::make_shared<CountingEvents>();
    DownloadWorker worker(
        {state, "Linux", install, TestHttpsOptions(), std::chrono::milliseconds(0)}, events);
    worker.VersionCheck();
    std::ofstream(result) << OwnPeakRss() << "\n";
    return events->ready() ? 0 : 1;
}

// The child's peak resident set in KiB, or -1 when it failed.
long PeakRssOfUpdate(const std::string& base, const fs::path& install) {
    const fs::path result = install.string() + ".rss";
    std::vector<std::string> args = {fs::canonical("/proc/self/exe").string(), "--child", base,
                                     install.string(), result.string()};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // unzip's listing would drown the figures.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    long peak = -1;
    std::ifstream(result) >> peak;
    return peak;
}

void MakeArchives(const fs::path& root, const fs::path& work, std::uint64_t firmwareMib) {
    fs::remove_all(work);
    fs::create_directories(work / "CP210x_VCP_Mac");
    fs::create_directories(work / "DemoUpgrade-3.2.app");
    fs::create_directories(work / "intermediate");
    fs::create_directories(work / "files");
    fs::create_directories(root / "dl");
    WriteGeneratedFile(work / "CP210x_VCP_Mac" / "version.txt", 4, 1, true);
    WriteGeneratedFile(work / "DemoUpgrade-3.2.app" / "tool", 1 << 20, 2, true);
    WriteGeneratedFile(work / "intermediate" / "part.bin", 1 << 20, 3, true);
    WriteGeneratedFile(work / "files" / "firmware.bin", firmwareMib << 20, 4, false);
    fs::remove(root / "dl" / "files.zip");
    ZipDirectoryEntry(work, "CP210x_VCP_Mac", root / "dl" / "driver.zip", false);
    ZipDirectoryEntry(work, "DemoUpgrade-3.2.app", root / "dl" / "update.zip", false);
    ZipDirectoryEntry(work, "intermediate", root / "dl" / "intermediate.zip", false);
    ZipDirectoryEntry(work, "files", root / "dl" / "files.zip", true);
    fs::remove_all(work);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        return UpdateChild(argv[2], argv[3], argv[4]);
    }
    const std::uint64_t small = NumberOption(argc, argv, "small-mib", 8);
    const std::uint64_t large = NumberOption(argc, argv, "large-mib", 1024);
    TempDir tmp;
    const fs::path root = tmp.path() / "service";
    const auto service = StartLocalService(root);
    long peak[2] = {};
    const std::uint64_t sizes[2] = {small, large};
    for (int i = 0; i < 2; ++i) {
        MakeArchives(root, tmp.path() / "work", sizes[i]);
        const fs::path install = tmp.path() / ("install" + std::to_string(i));
        peak[i] = PeakRssOfUpdate(service->base(), install);
        fs::remove_all(install);
        if (peak[i] < 0) {
            std::cerr << "the update with a " << sizes[i] << " MiB archive failed\n";
            return 1;
        }
    }
    std::printf(
        "peak RSS of a whole update: %llu MiB archive %.1f MiB, %llu MiB archive %.1f MiB, "
        "difference %.1f MiB (goal < 16)\n",
        static_cast<unsigned long long>(small), peak[0] / 1024.0,
        static_cast<unsigned long long>(large), peak[1] / 1024.0, (peak[1] - peak[0]) / 1024.0);
    return 0;
}
