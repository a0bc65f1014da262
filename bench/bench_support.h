// Shared pieces of the install benchmarks: options, timing, generated files and archives, and
// the local update service they download from.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "download_events.h"
#include "download_worker.h"
#include "local_service.h"

// The value of "--name N" on the command line, or `fallback`.
std::uint64_t NumberOption(int argc, char** argv, const std::string& name, std::uint64_t fallback);

double SecondsSince(std::chrono::steady_clock::time_point start);

// The value below which `share` (0 to 1) of `values` lie, the nearest rank; 0 when empty.
double Percentile(std::vector<double> values, double share);

// The middle value, or the mean of the two middle ones; `values` must not be empty.
double Median(std::vector<double> values);

// Writes `size` bytes. `compressible` mixes words into the noise so deflate has work to do.
void WriteGeneratedFile(const std::filesystem::path& file, std::uint64_t size, std::uint32_t seed,
                        bool compressible);

// Runs "zip -q -r" (with -0 when `stored`) on `what`, relative to `dir`; throws on failure.
void ZipDirectoryEntry(const std::filesystem::path& dir, const std::string& what,
                       const std::filesystem::path& archive, bool stored);

std::unique_ptr<LocalService> StartLocalService(const std::filesystem::path& root);

HttpsOptions TestHttpsOptions();

// Counts what a worker reports; the benchmarks need no window.
class CountingEvents : public DownloadEvents {
  public:
    void WaitingForOtherCopy(bool) override {}
    void InstallationWhole() override {}
    bool Abandoned() const override { return false; }
    void ResetGaugeProgress(std::uint64_t range) override { m_range = range; }
    void SetGaugeProgress(std::uint64_t amount) override { m_progress += amount; }
    void NetworkError() override { m_failed = true; }
    void LocalFailure(LocalFault, const std::string&) override { m_failed = true; }
    void NewerReleaseInstalled() override { m_failed = true; }
    void ShowReadyPage() override { m_ready = true; }

    std::uint64_t progress() const { return m_progress; }
    bool ready() const { return m_ready && !m_failed; }

  private:
    std::uint64_t m_range = 0;
    std::uint64_t m_progress = 0;
    bool m_failed = false;
    bool m_ready = false;
};
