// Page 4, the download page: the download's progress and CANCEL.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "download_worker.h"
#include "https_client.h"
#include "page_base.h"

class Page4 : public PageBase {
  public:
    explicit Page4(MyFrame* frame);

    TransparentText* txt1;
    TransparentText* txt2;
    ProgressGauge* gauge;
    // The running progress count; it may pass the gauge's range, the gauge never does.
    std::int64_t gauge_value = 0;
    FlatButton* cancel;
    // The worker started last; it is never waited for, and a new start replaces it.
    std::shared_ptr<DownloadWorker> download_thread;
    // Given to every new worker with a copy of the frame's state and the frame's trusted
    // certificates; tests shorten them.
    std::chrono::milliseconds downloadTimeout{30000};
    std::chrono::milliseconds downloadPause{1000};

    // Called by ShowPage(4) each time; the download worker is started here.
    void StartDownloadWorker();
    // Start the progress accounting afresh with `range` (above 0), and advance it by `amount`.
    // UI thread only; the download worker reaches them through posted calls.
    void ResetGaugeProgress(std::int64_t range);
    // While the worker waits for another copy of the updater to finish with the install
    // directory, txt2 says so instead of "Please wait" and the gauge stands empty.
    void ShowWaitingForOtherCopy(bool waiting);
    void SetGaugeProgress(std::int64_t amount);

    // Also the gauge's name and CANCEL's status line, and the progress back at its start.
    void Relabel() override;

    void OnCancel(wxCommandEvent& event);
};
