// Download speed against a real web server: nginx on loopback serves a generated archive over
// TLS with the test certificates, and our download (fetch_archive, the worker's request and
// file writing as a command) and `curl -sS -o` fetch it in turns, each as a new process into a
// new file. Each pair gives a throughput ratio and a processor-time ratio; their medians count.
// The order within a pair alternates, so neither side always finds the caches as the other
// left them.
//   nginx_download_bench [--mib 256] [--pairs 9]
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

#include "bench_support.h"
#include "child_process.h"
#include "nginx_server.h"
#include "temp_dir.h"
#include "test_certs.h"

namespace fs = std::filesystem;

namespace {

bool SameContent(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> bx(1 << 20), by(1 << 20);
    for (;;) {
        x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
        y.read(by.data(), static_cast<std::streamsize>(by.size()));
        if (x.gcount() != y.gcount() ||
            !std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) {
            return false;
        }
        if (x.gcount() == 0) {
            return true;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = NumberOption(argc, argv, "mib", 256);
    const std::uint64_t pairs = NumberOption(argc, argv, "pairs", 9);
    try {
        TempDir tmp;
        fs::create_directories(tmp.path() / "www");
        fs::create_directories(tmp.path() / "nginx");
        const fs::path archive = tmp.path() / "www" / "files.zip";
        WriteGeneratedFile(archive, mib << 20, 1, false);
        const NginxServer nginx(tmp.path() / "www", tmp.path() / "nginx");
        const std::string url = nginx.base() + "/files.zip";
        const fs::path out = tmp.path() / "out.zip";
        const std::string fetch =
            (fs::canonical("/proc/self/exe").parent_path() / "fetch_archive").string();
        const std::vector<std::string> ours = {fetch, url, out.string(), TestCertificate("ca.pem")};
        const std::vector<std::string> curl = {
            "curl", "-sS", "--cacert", TestCertificate("ca.pem"), "-o", out.string(), url};

        const auto run = [&](const std::vector<std::string>& command, const char* name) {
            // A file of the same name would be truncated first, which costs more than writing.
            fs::remove(out);
            const ChildEnd end = RunTimed(command);
            if (end.exitStatus != 0 || fs::file_size(out) != (mib << 20)) {
                throw std::runtime_error(std::string(name) + " failed to download " + url);
            }
            return end;
        };
        std::vector<double> oursRate, curlRate, oursCpu, curlCpu, rateRatio, cpuRatio;
        const double megabytes = static_cast<double>(mib);
        for (std::uint64_t pair = 0; pair < pairs; ++pair) {
            ChildEnd a, b;
            if (pair % 2 == 0) {
                a = run(ours, "fetch_archive");
                if (pair == 0 && !SameContent(out, archive)) {
                    throw std::runtime_error("fetch_archive wrote other bytes than nginx sent");
                }
                b = run(curl, "curl");
            } else {
                b = run(curl, "curl");
                a = run(ours, "fetch_archive");
            }
            oursRate.push_back(megabytes / a.seconds);
            curlRate.push_back(megabytes / b.seconds);
            oursCpu.push_back(a.cpuSeconds);
            curlCpu.push_back(b.cpuSeconds);
            rateRatio.push_back(b.seconds / a.seconds);
            cpuRatio.push_back(a.cpuSeconds / b.cpuSeconds);
        }
        std::printf(
            "download %llu MiB from nginx over TLS, median of %llu alternated pairs: ours %.0f "
            "MiB/s in %.3f s of processor time, curl -o %.0f MiB/s in %.3f s; throughput ratio "
            "%.2f (goal >= 1.20), processor time ratio %.2f (goal <= 1.00)\n",
            static_cast<unsigned long long>(mib), static_cast<unsigned long long>(pairs),
            Median(oursRate), Median(oursCpu), Median(curlRate), Median(curlCpu), Median(rateRatio),
            Median(cpuRatio));
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
