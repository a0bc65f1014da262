/*
 * Offers two ways on from a network error. TRY AGAIN shows the page whose number is in
 * frame->networkErrorPage, and CONTINUE starts a worker as NEXT on page 5 does. Each timer tick is
 * passed on to network_poll.
 */
#include "page6.h"

#include "my_frame.h"
#include "update_tool_launch.h"

Page6::Page6(MyFrame* frame) : PageBase(frame, false), check_Network_timer(this) {
    txt1 = MakePageText(Msg::You_are_not_connected_to_the_Internet_or_there_is_a_network_error, 16);
    txt2 = MakePageText(Msg::Click_TRY_AGAIN_to_retry_the_tool_check_or_download, 12);
    txt3 = MakePageText(Msg::Click_CONTINUE_to_check_your_Coordinator_using, 12);
    txt4 = MakePageText(Msg::a_previously_downloaded_version_and_OTA_package, 12);
    tryAgain = MakeAccentButton(Msg::TRY_AGAIN);
    Bind(wxEVT_BUTTON, &Page6::OnTryAgain, this, tryAgain->GetId());
    continueBtn = MakeAccentButton(Msg::CONTINUE);
    Bind(wxEVT_BUTTON, &Page6::OnContinue, this, continueBtn->GetId());
    // The timer is made with this page as its owner, so its events arrive here; the id tells them
    // from another timer's.
    Bind(wxEVT_TIMER, &Page6::OnCheckNetworkTimer, this, check_Network_timer.GetId());

    SetSpokenTexts({txt1}, {{txt2}, {txt3, txt4}});

    AddSpacer(145);
    AddCentred(txt1);
    AddSpacer(45);
    AddCentred(txt2);
    AddSpacer(5);
    AddCentred(txt3);
    AddSpacer(5);
    AddCentred(txt4);
    AddSpacer(30);
    boxSizer1 = new wxBoxSizer(wxHORIZONTAL);
    AddToRow(boxSizer1, tryAgain, 0, wxALIGN_CENTER | wxALL, 10);
    AddToRow(boxSizer1, continueBtn, 0, wxALIGN_CENTER | wxALL, 10);
    boxSizer->Add(boxSizer1, 0, wxALIGN_CENTER | wxALL, 0);
}

void Page6::OnTryAgain(wxCommandEvent&) {
    // Page4Events::NetworkError stores 4 here before it raises the error, so after a failed
    // download this goes back to page 4.
    frame->ShowPage(frame->networkErrorPage);
}

void Page6::OnContinue(wxCommandEvent&) {
    close_window_thread = StartCloseWindowWorker(frame);
}

void Page6::OnCheckNetworkTimer(wxTimerEvent&) {
    network_poll.Tick();
}
