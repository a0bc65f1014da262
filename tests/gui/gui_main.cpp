// Starts wx once for all GUI tests; a wx assert fails the running test.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "gui_fixture.h"

namespace {

class TestApp : public wxApp {
  public:
    bool OnInit() override {
        // A log message must never wait in a modal box for a click nobody makes.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxInitAllImageHandlers();
        AnswerMessageBoxes();
        return true;
    }

    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override {
        ADD_FAILURE_AT(wxString(file).utf8_string().c_str(), line)
            << "wx assert " << wxString(cond).utf8_string() << " in "
            << wxString(func).utf8_string() << ": " << wxString(msg).utf8_string();
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Test discovery runs at build time, where there may be no X display.
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    // A test that shows page 4 leaves its download worker running, as the program does when
    // its window closes; leave the same way, without tearing down what the worker still uses.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
