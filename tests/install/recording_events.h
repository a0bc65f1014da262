// A stand-in for the window: records what a download worker tells it, from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "download_events.h"

class RecordingEvents : public DownloadEvents {
  public:
    void WaitingForOtherCopy(bool waiting) override;
    void InstallationWhole() override;
    bool Abandoned() const override;
    void ResetGaugeProgress(std::uint64_t range) override;
    void SetGaugeProgress(std::uint64_t amount) override;
    void NetworkError() override;
    void LocalFailure(LocalFault kind, const std::string& cause) override;
    void NewerReleaseInstalled() override;
    void ShowReadyPage() override;

    // Waits for NetworkError, LocalFailure, NewerReleaseInstalled or ShowReadyPage; false on a
    // time-out.
    bool WaitForEnd(std::chrono::seconds timeout = std::chrono::seconds(60));
    // Waits until the worker waits for another copy, or has ended; false on a time-out.
    bool WaitForWaitOrEnd(std::chrono::seconds timeout = std::chrono::seconds(60));
    // From now on the window counts as gone.
    void Abandon();
    // How often the worker said that the installation is whole, and asked whether the window
    // is gone (once per try for the lock).
    std::size_t WholeReports() const;
    std::size_t Polls() const { return m_polls; }

    // The calls in order, a run of progress calls as one "progress N" with their sum.
    std::vector<std::string> Calls() const;
    std::size_t ProgressCalls() const;
    // What the last LocalFailure named, and its kind.
    std::string Cause() const;
    LocalFault Kind() const;

  private:
    void Record(std::string call);
    void End(std::string call);

    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    std::vector<std::string> m_calls;
    std::uint64_t m_runSum = 0;
    bool m_inRun = false;
    std::size_t m_progressCalls = 0;
    bool m_end = false;
    bool m_waiting = false;
    std::atomic<bool> m_abandoned{false};
    mutable std::atomic<std::size_t> m_polls{0};
    std::size_t m_whole = 0;
    std::string m_cause;
    LocalFault m_kind = LocalFault::InstallFailed;
};
