// Page 5, the ready page: plug in the Coordinator and click NEXT.
#pragma once

#include "page_base.h"

class Page5 : public PageBase {
  public:
    explicit Page5(MyFrame* frame);

    TransparentText* txt1;
    TransparentText* txt2;
    TransparentText* txt3;
    TransparentText* txt4;
    FlatButton* next;

    // Called on NEXT; the launcher of the update tool is started here.
    void OnNext(wxCommandEvent& event);
};
