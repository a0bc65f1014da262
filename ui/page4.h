// Page 4, the download page: the download's progress and CANCEL.
#pragma once

#include <cstdint>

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
    // How many download workers this page has started: ShowPage(4) starts one every time.
    unsigned downloadWorkersStarted = 0;

    // Called by ShowPage(4) each time; the download worker is started here.
    void StartDownloadWorker();
    // Start the progress accounting afresh with `range` (above 0), and advance it by `amount`.
    // UI thread only; the download worker reaches them through posted calls.
    void ResetGaugeProgress(std::int64_t range);
    void SetGaugeProgress(std::int64_t amount);

    void OnCancel(wxCommandEvent& event);
};
