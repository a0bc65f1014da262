#include "page1.h"

#include <algorithm>

#include "access_texts.h"
#include "control_access.h"
#include "language.h"
#include "my_frame.h"

// The window opens with this page, so it alone is made shown.
Page1::Page1(MyFrame* frame) : PageBase(frame, true) {
    txt1 = MakePageText(Msg::Welcome_to_your_Coordinator, 15);
    txt2 = MakePageText(Msg::Firmware_Update_Tool, 15);
    txt3 = MakePageText(Msg::Please_click_start_to_begin, 14);
    start = MakeAccentButton(Msg::START);
    Bind(wxEVT_BUTTON, &Page1::OnStart, this, start->GetId());

    // Never seen: its 240-pixel border pushes it below the page and the choice to the right.
    empty_msg = new wxStaticText(this, wxID_ANY, "    ");
    empty_msg->SetBackgroundColour(wxColour("#55a8de"));

    wxArrayString names;
    for (const std::string& name : kLanguageNames) {
        names.Add(wxString::FromUTF8(name));
    }
    lang_choices = new wxChoice;
    // Windows never shows the choice; made hidden, it is never placed or drawn there. Its
    // names go in with its creation, in one call: under Windows each name appended on its own
    // sized the drop-down list again.
    if (frame->sysstr == "Windows") {
        lang_choices->Hide();
    }
    lang_choices->Create(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, names);
    const auto& codes = frame->langList;
    const auto found = std::find(codes.begin(), codes.end(), frame->localelang);
    if (found != codes.end()) {
        lang_choices->SetSelection(static_cast<int>(found - codes.begin()));
    }
    Bind(wxEVT_CHOICE, &Page1::OnLangChange, this, lang_choices->GetId());
    // Behind the choice in the tab order, the unseen spacer is no label of it: wxGTK makes a
    // static text the label of the next control that takes the keyboard, and a screen reader
    // would then call the choice "    " instead of by its name.
    empty_msg->MoveAfterInTabOrder(lang_choices);
    NameLanguageChoice();

    SetSpokenTexts({txt1, txt2}, {{txt3}});

    AddSpacer(145);
    AddCentred(txt1);
    AddSpacer(10);
    AddCentred(txt2);
    AddSpacer(60);
    AddCentred(txt3);
    AddSpacer(40);
    AddCentred(start);
    AddSpacer(10);
    boxSizer1 = new wxBoxSizer(wxHORIZONTAL);
    AddToRow(boxSizer1, empty_msg, 8, wxALIGN_LEFT | wxALL, 240);
    AddToRow(boxSizer1, lang_choices, 1, wxALIGN_LEFT | wxALL, 10);
    boxSizer->Add(boxSizer1, 0, wxALIGN_CENTER | wxALL, 0);
}

void Page1::NameLanguageChoice() {
    SetAccessibleName(lang_choices, wxString::FromUTF8(LanguageChoiceName(*frame->uni)));
}

void Page1::Relabel() {
    NameLanguageChoice();
    PageBase::Relabel();
}

void Page1::OnStart(wxCommandEvent&) {
    frame->ShowPage(2);
}

// Every choice runs the whole change, also one of the language already active.
void Page1::OnLangChange(wxCommandEvent&) {
    frame->ChangeLangUI(lang_choices->GetStringSelection().utf8_string());
}
