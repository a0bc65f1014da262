// edge-load HOST CHECKS THREADS CA-FILE SECONDS: the updater's own check (its version request,
// its release manifest and its driver request) made CHECKS times against HOST on loopback, THREADS
// at a time, all starting together as a burst does. Each check names another system, release and
// machine in the driver query. It starts no check after SECONDS, and prints what the checks got:
//
//   checks 200 failed 0 seconds 1.234
//   driver Windows CP210x_VCP_Windows 40
//
// one "driver" line for each system and driver directory answered (an empty directory when the
// driver request failed). The exit status is 0 only when every check was made and none failed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "latest_version.h"
#include "release_check.h"
#include "service_addresses.h"

namespace {

// "windows" is another system to the updater, which compares the name with its case.
const char* const kSystems[] = {"Windows", "Linux", "Darwin", "windows", "FreeBSD"};
const char* const kMachines[] = {"AMD64", "x86_64", "arm64", "ARM64", "i686", "aarch64", "x86"};

struct Tally {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, int> drivers;
    int failed = 0;
    std::string firstFailure;
};

void Check(int index, const std::string& host, const std::string& caFile, Tally& tally) {
    LatestVersionSource source;
    const std::size_t systems = sizeof kSystems / sizeof *kSystems;
    const std::size_t machines = sizeof kMachines / sizeof *kMachines;
    source.system = {kSystems[index % systems],
                     std::to_string(10 + index % 13) + "." + std::to_string(index),
                     kMachines[index % machines]};
    source.serviceHost = host;
    source.versionAddress = VersionAddress(host, source.system.system);
    source.extraCaFile = caFile;
    // The release manifest as the checking page asks for it, for a fresh installation.
    source.trust.platform = ManifestPlatform(source.system.system);
    source.trust.now = std::time(nullptr);
    UpdateState state;
    try {
        FetchLatestVersions(source, state, [&] { return FetchDriverRecord(source); });
        const std::lock_guard<std::mutex> lock(tally.mutex);
        ++tally.drivers[{source.system.system, state.CP210x_VCP_DriverDirectory}];
    } catch (const std::exception& e) {
        const std::lock_guard<std::mutex> lock(tally.mutex);
        if (tally.failed++ == 0) {
            tally.firstFailure = e.what();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: edge-load HOST CHECKS THREADS CA-FILE SECONDS\n";
        return 2;
    }
    const std::string host = argv[1];
    const int checks = std::atoi(argv[2]);
    const int threads = std::atoi(argv[3]);
    const std::string caFile = argv[4];
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::seconds(std::atoi(argv[5]));

    Tally tally;
    std::atomic<int> next{0};
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            {
                std::unique_lock<std::mutex> lock(gate);
                opened.wait(lock, [&] { return open; });
            }
            for (int i = next++; i < checks && std::chrono::steady_clock::now() < deadline;
                 i = next++) {
                Check(i, host, caFile, tally);
            }
        });
    }
    {
        const std::lock_guard<std::mutex> lock(gate);
        open = true;
    }
    opened.notify_all();
    for (std::thread& worker : workers) {
        worker.join();
    }

    int made = tally.failed;
    for (const auto& [key, count] : tally.drivers) {
        made += count;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::cout << "checks " << made << " failed " << tally.failed << " seconds " << took.count()
              << "\n";
    for (const auto& [key, count] : tally.drivers) {
        std::cout << "driver " << key.first << " " << key.second << " " << count << "\n";
    }
    if (tally.failed > 0) {
        std::cout << "first failure: " << tally.firstFailure << "\n";
    }
    return made == checks && tally.failed == 0 ? 0 : 1;
}
