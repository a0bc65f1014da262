// Download speed: the worker's download operation against curl -o, same archive, same local
// service, same run.
//   download_bench [--mib 256] [--rounds 3]
#include <cstdio>
#include <iostream>

#include "bench_support.h"
#include "run_process.h"
#include "temp_dir.h"
#include "test_certs.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const std::uint64_t mib = NumberOption(argc, argv, "mib", 256);
    const std::uint64_t rounds = NumberOption(argc, argv, "rounds", 3);
    TempDir tmp;
    const fs::path root = tmp.path() / "service";
    fs::create_directories(root / "dl");
    // The shift turns MiB into bytes: 256 becomes 268435456, the size each download is checked
    // against below.
    WriteGeneratedFile(root / "dl" / "files.zip", mib << 20, 1, false);
    const auto service = StartLocalService(root);
    const std::string url = service->base() + "/dl/files.zip";

    UpdateState state;
    state.nV420PackageUrl = url;
    const fs::path install = tmp.path() / "install";
    DownloadWorker worker(
        {state, "Linux", install, TestHttpsOptions(), std::chrono::milliseconds(0)},
        std::make_shared<CountingEvents>());
    // The download step is called on its own here, so its directory is made beforehand, outside
    // the timed part.
    fs::create_directories(worker.stagingDirectory());

    // Each side keeps its shortest round, the one least disturbed by other load; 1e30 is larger
    // than a real time, so the first round replaces it.
    double ours = 1e30;
    double curl = 1e30;
    for (std::uint64_t round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        worker.download_files_folder();
        ours = std::min(ours, SecondsSince(start));

        start = std::chrono::steady_clock::now();
        // The time for curl includes starting its process, while the worker runs inside this one.
        const ProcessResult result = RunProcess("curl",
                                                {"-sS", "--cacert", TestCertificate("ca.pem"), "-o",
                                                 (tmp.path() / "curl.out").string(), url},
                                                tmp.path());
        curl = std::min(curl, SecondsSince(start));
        if (!result.succeeded()) {
            std::cerr << "curl failed\n";
            return 1;
        }
        // The worker's call gives no result here, so the file's size shows whether the archive
        // arrived in full.
        if (fs::file_size(worker.stagingDirectory() / "files.zip") != (mib << 20)) {
            std::cerr << "download incomplete\n";
            return 1;
        }
    }
    const double bytes = static_cast<double>(mib << 20);
    // Both sides fetch the same bytes, so curl's time over ours equals our speed over curl's: 2.0
    // s for ours and 1.8 s for curl give 0.90, just at the goal.
    std::printf(
        "download %llu MiB, best of %llu: ours %.0f MiB/s, curl -o %.0f MiB/s, "
        "ratio %.2f (goal >= 0.90)\n",
        static_cast<unsigned long long>(mib), static_cast<unsigned long long>(rounds),
        bytes / ours / (1 << 20), bytes / curl / (1 << 20), curl / ours);
    return 0;
}
