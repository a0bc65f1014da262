// The error pages' poll: is the update service back?
#pragma once

#include "background_request.h"

class MyFrame;

class NetworkPoll {
  public:
    // UI thread. `page` is the error page that polls and holds this object.
    NetworkPoll(wxWindow* page, MyFrame* frame);

    // One tick: a GET of the version address with a 5-second time-out, closed after the
    // answer's head, made on a thread of its own while the window takes no input. Nothing at
    // all while the window waits for TRY AGAIN (returnOnlyOnTryAgain), nor while the last
    // tick's request is still out, so polls never overlap. When the service answers and the
    // page is still shown, the return page is shown; every failure, of the request or of
    // showing the return page, is ignored without a trace, since the next tick tries again.
    void Tick();

    // Whether a poll's request is out.
    bool Waiting() const { return m_request.Waiting(); }

  private:
    wxWindow* const m_page;
    MyFrame* const m_frame;
    BackgroundRequest m_request;
};
