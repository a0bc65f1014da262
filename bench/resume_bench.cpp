// A download over a link that breaks: nginx on loopback serves an archive over TLS through the
// cutting relay, which ends every connection after a set number of bytes, and the worker (the
// driver plan, probe and download as the program runs them) and `wget -c --tries=20` each
// complete it through a relay of their own, in turns. For each run: the time from the start to
// the last byte, the part of it during which a connection was open (the transfer) and the rest
// (the waits between attempts), and the bytes the relay carried from nginx. The medians count.
//   resume_bench [--mib 200] [--cut-mib 32] [--rounds 5]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <vector>

#include "bench_support.h"
#include "child_process.h"
#include "cutting_relay.h"
#include "nginx_server.h"
#include "temp_dir.h"
#include "test_certs.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kDriver[] = "drv";

// The moment the gauge first reaches its range: the archive's last byte is on the disk.
class CompletionEvents : public CountingEvents {
  public:
    void ResetGaugeProgress(std::uint64_t range) override {
        CountingEvents::ResetGaugeProgress(range);
        m_range = range;
        m_held = 0;
    }
    void SetGaugeProgress(std::uint64_t amount) override {
        CountingEvents::SetGaugeProgress(amount);
        m_held += amount;
        if (m_range != 0 && m_held >= m_range && !m_done) {
            m_done = Clock::now();
        }
    }
    std::optional<Clock::time_point> done() const { return m_done; }

  private:
    std::uint64_t m_range = 0;
    std::uint64_t m_held = 0;
    std::optional<Clock::time_point> m_done;
};

struct Run {
    double seconds = 0;   // from the start to the last byte
    double transfer = 0;  // of which a connection was open
    double mib = 0;       // carried from nginx
};

// The time during which at least one of `connections` was open.
double OpenTime(std::vector<CuttingRelay::Connection> connections) {
    std::sort(connections.begin(), connections.end(),
              [](const auto& a, const auto& b) { return a.opened < b.opened; });
    double open = 0;
    std::optional<std::pair<Clock::time_point, Clock::time_point>> span;
    for (const CuttingRelay::Connection& c : connections) {
        if (span && c.opened <= span->second) {
            span->second = std::max(span->second, c.closed);
            continue;
        }
        if (span) {
            open += std::chrono::duration<double>(span->second - span->first).count();
        }
        span.emplace(c.opened, c.closed);
    }
    if (span) {
        open += std::chrono::duration<double>(span->second - span->first).count();
    }
    return open;
}

CuttingRelay::Config RelayConfig(const NginxServer& nginx, std::uint64_t cutAfter) {
    const std::string base = nginx.base();
    CuttingRelay::Config config;
    config.serverPort = static_cast<std::uint16_t>(std::stoi(base.substr(base.rfind(':') + 1)));
    config.cutAfter = cutAfter;
    return config;
}

Run Measured(const CuttingRelay& relay, Clock::time_point start, Clock::time_point end) {
    // The last connection is recorded as ended a moment after the client has closed it.
    relay.WaitForEnded(1, std::chrono::seconds(10));
    Run run;
    run.seconds = std::chrono::duration<double>(end - start).count();
    run.transfer = std::min(run.seconds, OpenTime(relay.Ended()));
    run.mib = static_cast<double>(relay.fromServer()) / (1 << 20);
    return run;
}

Run Ours(const NginxServer& nginx, std::uint64_t cutAfter, const fs::path& install,
         std::uint64_t size) {
    CuttingRelay relay(RelayConfig(nginx, cutAfter));
    UpdateState state;
    state.CP210x_VCP_DriverVersion = "2";
    state.CP210x_VCP_DriverDirectory = kDriver;
    state.CP210x_VCP_DriverLink =
        "https://localhost:" + std::to_string(relay.port()) + "/" + kDriver + ".zip";
    fs::remove_all(install);
    auto events = std::make_shared<CompletionEvents>();
    DownloadSettings settings{state, "Linux", install, TestHttpsOptions()};
    DownloadWorker worker(settings, events);
    const auto start = Clock::now();
    worker.VersionCheck();
    if (!events->ready() || !events->done()) {
        throw std::runtime_error("the worker did not complete the archive");
    }
    if (fs::file_size(install / kDriver / "payload.bin") != size) {
        throw std::runtime_error("the worker installed another payload");
    }
    return Measured(relay, start, *events->done());
}

Run Wget(const NginxServer& nginx, std::uint64_t cutAfter, const fs::path& out,
         std::uint64_t archiveSize) {
    CuttingRelay relay(RelayConfig(nginx, cutAfter));
    fs::remove_all(out);
    fs::create_directories(out);
    const auto start = Clock::now();
    const ChildEnd end =
        RunTimed({"wget", "-q", "-c", "--tries=20", "--ca-certificate", TestCertificate("ca.pem"),
                  "-P", out.string(),
                  "https://localhost:" + std::to_string(relay.port()) + "/" + kDriver + ".zip"});
    const auto finished = Clock::now();
    const fs::path file = out / (std::string(kDriver) + ".zip");
    if (end.exitStatus != 0 || !fs::exists(file) || fs::file_size(file) != archiveSize) {
        throw std::runtime_error("wget did not complete the archive");
    }
    return Measured(relay, start, finished);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t mib = NumberOption(argc, argv, "mib", 200);
    const std::uint64_t cutMib = NumberOption(argc, argv, "cut-mib", 32);
    const std::uint64_t rounds = NumberOption(argc, argv, "rounds", 5);
    try {
        TempDir tmp;
        const fs::path www = tmp.path() / "www";
        const fs::path package = tmp.path() / "package";
        fs::create_directories(package / kDriver);
        fs::create_directories(www);
        WriteFile(package / kDriver / "version.txt", "2\n");
        WriteGeneratedFile(package / kDriver / "payload.bin", mib << 20, 1, false);
        const fs::path archive = www / (std::string(kDriver) + ".zip");
        ZipDirectoryEntry(package, kDriver, archive, true);
        fs::remove_all(package);
        const std::uint64_t archiveSize = fs::file_size(archive);
        fs::create_directories(tmp.path() / "nginx");
        const NginxServer nginx(www, tmp.path() / "nginx");
        const std::uint64_t cut = cutMib << 20;

        std::vector<double> oursSeconds, oursTransfer, oursWaits, oursMib;
        std::vector<double> wgetSeconds, wgetTransfer, wgetWaits, wgetMib;
        std::vector<double> transferRatio, bytesRatio;
        const auto add = [](const Run& r, std::vector<double>& s, std::vector<double>& t,
                            std::vector<double>& w, std::vector<double>& m) {
            s.push_back(r.seconds);
            t.push_back(r.transfer);
            w.push_back(r.seconds - r.transfer);
            m.push_back(r.mib);
        };
        for (std::uint64_t round = 0; round < rounds; ++round) {
            Run ours, wget;
            if (round % 2 == 0) {
                ours = Ours(nginx, cut, tmp.path() / "install", mib << 20);
                wget = Wget(nginx, cut, tmp.path() / "wget", archiveSize);
            } else {
                wget = Wget(nginx, cut, tmp.path() / "wget", archiveSize);
                ours = Ours(nginx, cut, tmp.path() / "install", mib << 20);
            }
            add(ours, oursSeconds, oursTransfer, oursWaits, oursMib);
            add(wget, wgetSeconds, wgetTransfer, wgetWaits, wgetMib);
            transferRatio.push_back(ours.transfer / wget.transfer);
            bytesRatio.push_back(ours.mib / wget.mib);
        }
        std::printf(
            "resume a %.1f MiB archive from nginx through a relay that cuts every %llu MiB, "
            "median of %llu alternated runs: ours %.1f s (transfer %.2f s, waits %.1f s), "
            "%.1f MiB carried; wget -c --tries=20 %.1f s (transfer %.2f s, waits %.1f s), "
            "%.1f MiB carried; transfer time ratio %.2f (goal <= 1.20), bytes ratio %.3f "
            "(goal <= 1.05)\n",
            static_cast<double>(archiveSize) / (1 << 20), static_cast<unsigned long long>(cutMib),
            static_cast<unsigned long long>(rounds), Median(oursSeconds), Median(oursTransfer),
            Median(oursWaits), Median(oursMib), Median(wgetSeconds), Median(wgetTransfer),
            Median(wgetWaits), Median(wgetMib), Median(transferRatio), Median(bytesRatio));
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
