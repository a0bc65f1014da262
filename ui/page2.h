// Page 2, the checking page: a sweeping gauge while the newest versions are fetched.
#pragma once

#include <wx/timer.h>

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

    void OnCheckingTimer(wxTimerEvent& event);
    // Called one second after the page is shown; the version check is wired in here.
    void OnWaitTimer(wxTimerEvent& event);
    void OnCancel(wxCommandEvent& event);
};
