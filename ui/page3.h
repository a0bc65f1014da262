// Page 3, the update-available page: installed and newest versions, and UPDATE.
#pragma once

#include "page_base.h"

class Page3 : public PageBase {
  public:
    explicit Page3(MyFrame* frame);

    TransparentText* txt1;
    TransparentText* txt2;
    TransparentText* installed_version_is;
    TransparentText* latest_version_is;
    TransparentText* txt6;
    FlatButton* update;

    // Also shows the installed version's line again, which showing the page hides when the
    // installed versions are not known.
    void Relabel() override;

    void OnUpdate(wxCommandEvent& event);
};
