/*
 * Lays out four lines of text above a NEXT button, centred in the page's sizer. A click starts a
 * close-window worker and keeps it in close_window_thread.
 */
#include "page5.h"

#include "my_frame.h"
#include "update_tool_launch.h"

Page5::Page5(MyFrame* frame) : PageBase(frame, false) {
    txt1 = MakePageText(Msg::The_Coordinator_Firmware_Update, 15);
    txt2 = MakePageText(Msg::Tool_is_now_up_to_date, 15);
    txt3 = MakePageText(Msg::Plug_your_Coordinator_into_a_USB_port, 14);
    txt4 = MakePageText(Msg::and_click_next_to_check_your_Coordinator, 14);
    next = MakeAccentButton(Msg::NEXT);
    Bind(wxEVT_BUTTON, &Page5::OnNext, this, next->GetId());

    SetSpokenTexts({txt1, txt2}, {{txt3, txt4}});

    AddSpacer(145);
    AddCentred(txt1);
    AddSpacer(10);
    AddCentred(txt2);
    AddSpacer(45);
    AddCentred(txt3);
    AddSpacer(5);
    AddCentred(txt4);
    AddSpacer(45);
    AddCentred(next);
}

void Page5::OnNext(wxCommandEvent&) {
    // Each click starts a new worker and replaces the pointer to the one before.
    close_window_thread = StartCloseWindowWorker(frame);
}
