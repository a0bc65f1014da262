// The window's side of a download worker: each call the worker makes becomes a call posted to
// page 4 on the UI thread, dropped once the page is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "download_events.h"

class Page4;
class WindowLink;

class Page4Events : public DownloadEvents {
  public:
    // UI thread.
    explicit Page4Events(Page4* page);

    void WaitingForOtherCopy(bool waiting) override;
    void InstallationWhole() override;
    bool Abandoned() const override;
    void ResetGaugeProgress(std::uint64_t range) override;
    void SetGaugeProgress(std::uint64_t amount) override;
    void NetworkError() override;
    void LocalFailure(LocalFault kind, const std::string& cause) override;
    void NewerReleaseInstalled() override;
    void ShowReadyPage() override;

  private:
    // Bytes written but not yet handed to the page, and whether a call to hand them over is
    // already on its way: the worker posts again only once the UI thread has taken them, so a
    // fast download cannot bury the UI thread under one repaint per block.
    struct PendingProgress {
        std::atomic<std::uint64_t> bytes{0};
        std::atomic<bool> posted{false};
    };

    // Touched only inside posted calls, on the UI thread, after the link has checked it lives.
    Page4* m_page;
    std::shared_ptr<WindowLink> m_link;
    std::shared_ptr<PendingProgress> m_pending = std::make_shared<PendingProgress>();
};
