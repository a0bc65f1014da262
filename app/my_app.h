// The application object: opens the main window and ends the process when its loop ends.
#pragma once

#include <wx/app.h>

class MyApp : public wxApp {
  public:
    bool OnInit() override;
    int OnRun() override;
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override;
};

wxDECLARE_APP(MyApp);
