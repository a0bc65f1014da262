// Page 1, the welcome page: the greeting, START and (not on Windows) the language choice.
#pragma once

#include <wx/choice.h>
#include <wx/stattext.h>

#include "page_base.h"

class Page1 : public PageBase {
  public:
    explicit Page1(MyFrame* frame);

    TransparentText* txt1;
    TransparentText* txt2;
    TransparentText* txt3;
    FlatButton* start;
    wxStaticText* empty_msg;
    wxChoice* lang_choices;
    wxBoxSizer* boxSizer1;

    // The choice shows no label: a screen reader names it "Language" in the active language.
    void NameLanguageChoice();
    // Also the choice's name.
    void Relabel() override;

    void OnStart(wxCommandEvent& event);
    // Switches the window to the language chosen in lang_choices.
    void OnLangChange(wxCommandEvent& event);
};
