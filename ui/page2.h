// Page 2, the checking page: a sweeping gauge while the newest versions are fetched.
#pragma once

#include <wx/timer.h>

#include <optional>

#include "driver_record.h"
#include "latest_version.h"
#include "page_base.h"

class Page2 : public PageBase {
  public:
    explicit Page2(MyFrame* frame);

    TransparentText* txt1;
    TransparentText* txt2;
    ProgressGauge* checking_gauge;
    wxTimer checking_timer;
    wxTimer wait_timer;
    FlatButton* cancel;

    // Reads the installed versions into the main window's update state; throws when the
    // install directory or a source exists but cannot be read.
    void getCurrentVersion();

    // The newest versions into the main window's update state: the version document, then
    // the driver record of GetDriver. Throws HttpsError or MalformedVersionDocument, leaving
    // the state as it was.
    void getLatestVersion();
    // The driver record for this system, or nothing on any failure.
    std::optional<DriverRecord> GetDriver();

    void OnCheckingTimer(wxTimerEvent& event);
    // The check, one second after the page is shown: the newest and the installed versions,
    // then the page they call for, or the error page when the check fails.
    void OnWaitTimer(wxTimerEvent& event);
    void OnCancel(wxCommandEvent& event);

  private:
    LatestVersionSource CheckSource() const;
};
