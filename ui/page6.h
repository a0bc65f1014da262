// Page 6, the retry-or-continue page: offline with an update tool installed.
#pragma once

#include <wx/timer.h>

#include <memory>

#include "launcher.h"
#include "network_poll.h"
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
    // The poll each tick of check_Network_timer makes.
    NetworkPoll network_poll{this, frame};
    wxBoxSizer* boxSizer1;

    void OnTryAgain(wxCommandEvent& event);
    // The launcher started last from this page; never waited for.
    std::shared_ptr<CloseWindowWorker> close_window_thread;

    // Starts a launcher as NEXT on page 5 does; the poll goes on meanwhile.
    void OnContinue(wxCommandEvent& event);
    // Every 10 seconds while the page is shown: back to the return page once the service answers.
    void OnCheckNetworkTimer(wxTimerEvent& event);
};
