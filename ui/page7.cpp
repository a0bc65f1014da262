/*
 * Offers a retry but, unlike page 6, no way to continue. TRY AGAIN shows the page kept in
 * frame->networkErrorPage, and each timer tick runs network_poll.
 */
#include "page7.h"

#include "my_frame.h"

Page7::Page7(MyFrame* frame) : PageBase(frame, false), check_Network_timer(this) {
    txt1 = MakePageText(Msg::You_are_not_connected_to_the_Internet_or_there_is_a_network_error, 16);
    txt2 = MakePageText(Msg::Click_TRY_AGAIN_to_retry_the_tool_check_or_download, 12);
    tryAgain = MakeAccentButton(Msg::TRY_AGAIN);
    Bind(wxEVT_BUTTON, &Page7::OnTryAgain, this, tryAgain->GetId());
    Bind(wxEVT_TIMER, &Page7::OnCheckNetworkTimer, this, check_Network_timer.GetId());

    SetSpokenTexts({txt1}, {{txt2}});

    AddSpacer(145);
    AddCentred(txt1);
    AddSpacer(45);
    AddCentred(txt2);
    AddSpacer(50);
    AddCentred(tryAgain);
}

void Page7::OnTryAgain(wxCommandEvent&) {
    // The number is read at the click, not when the page is built, so the latest error's return
    // page counts.
    frame->ShowPage(frame->networkErrorPage);
}

void Page7::OnCheckNetworkTimer(wxTimerEvent&) {
    network_poll.Tick();
}
