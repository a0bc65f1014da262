// Page 7, the retry page: offline without an installed update tool.
#pragma once

#include <wx/timer.h>

#include "network_poll.h"
#include "page_base.h"

class Page7 : public PageBase {
  public:
    explicit Page7(MyFrame* frame);

    TransparentText* txt1;
    TransparentText* txt2;
    FlatButton* tryAgain;
    wxTimer check_Network_timer;
    // The poll each tick of check_Network_timer makes.
    NetworkPoll network_poll{this, frame};

    void OnTryAgain(wxCommandEvent& event);
    // Every 10 seconds while the page is shown: back to the return page once the service answers.
    void OnCheckNetworkTimer(wxTimerEvent& event);
};
