#include "page3.h"

#include "my_frame.h"

Page3::Page3(MyFrame* frame) : PageBase(frame, false) {
    txt1 = MakePageText(Msg::A_newer_version_of_this_update, 15);
    txt2 = MakePageText(Msg::tool_is_available, 15);
    installed_version_is = MakePageText(Msg::Installed_version_is, 14);
    latest_version_is = MakePageText(Msg::Newest_version_is, 14);
    txt6 = MakePageText(Msg::Click_update_to_download_newer_version, 14);
    update = MakeAccentButton(Msg::UPDATE);
    Bind(wxEVT_BUTTON, &Page3::OnUpdate, this, update->GetId());

    SetSpokenTexts({txt1, txt2}, {{installed_version_is}, {latest_version_is}, {txt6}});

    AddSpacer(145);
    AddCentred(txt1);
    AddSpacer(10);
    AddCentred(txt2);
    AddSpacer(20);
    AddCentred(installed_version_is);
    AddSpacer(5);
    AddCentred(latest_version_is);
    AddSpacer(20);
    AddCentred(txt6);
    AddSpacer(20);
    AddCentred(update);
}

void Page3::Relabel() {
    installed_version_is->Show();
    PageBase::Relabel();
}

void Page3::OnUpdate(wxCommandEvent&) {
    frame->ShowPage(4);
}
