// Page 7, the retry page: offline without an installed update tool.
#pragma once

#include <wx/timer.h>

#include "page_base.h"

class Page7 : public PageBase {
  public:
    explicit Page7(MyFrame* frame);

    TransparentText* txt1;
    TransparentText* txt2;
    FlatButton* tryAgain;
    wxTimer check_Network_timer;

    void OnTryAgain(wxCommandEvent& event);
    // Called every 10 seconds while the page is shown; the network poll is wired in here.
    void OnCheckNetworkTimer(wxTimerEvent& event);
};
