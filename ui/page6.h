// Page 6, the retry-or-continue page: offline with an update tool installed.
#pragma once

#include <wx/timer.h>

#include "page_base.h"

class Page6 : public PageBase {
  public:
    explicit Page6(MyFrame* frame);

    TransparentText* txt1;
    TransparentText* txt2;
    TransparentText* txt3;
    TransparentText* txt4;
    FlatButton* tryAgain;
    FlatButton* continueBtn;
    wxTimer check_Network_timer;
    wxBoxSizer* boxSizer1;

    void OnTryAgain(wxCommandEvent& event);
    // Called on CONTINUE; the launcher of the installed update tool is started here.
    void OnContinue(wxCommandEvent& event);
    // Called every 10 seconds while the page is shown; the network poll is wired in here.
    void OnCheckNetworkTimer(wxTimerEvent& event);
};
