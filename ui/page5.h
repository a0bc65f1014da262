// Page 5, the ready page: plug in the Coordinator and click NEXT.
#pragma once

#include <memory>

#include "launcher.h"
#include "page_base.h"

class Page5 : public PageBase {
  public:
    explicit Page5(MyFrame* frame);

    TransparentText* txt1;
    TransparentText* txt2;
    TransparentText* txt3;
    TransparentText* txt4;
    FlatButton* next;

    // The launcher started last from this page; never waited for.
    std::shared_ptr<CloseWindowWorker> close_window_thread;

    // Starts a launcher for the installed update tool; the page itself does not change.
    void OnNext(wxCommandEvent& event);
};
