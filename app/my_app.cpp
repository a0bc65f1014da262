#include "my_app.h"

#include <wx/image.h>
#include <wx/log.h>

#include <cstdio>
#include <iostream>

#include "my_frame.h"
#include "process_lifetime.h"
#include "release_keys.h"

bool MyApp::OnInit() {
    // There is never a dialog box: what wxWidgets would report in one goes to standard error.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxInitAllImageHandlers();
    if (kReleaseKeysPem[0] == '\0') {
        // A build made with UPDATER_ALLOW_UNSIGNED: whoever reads the output should know.
        std::cout << "This build installs updates without checking that the maker signed them"
                  << std::endl;
    }
    (new MyFrame)->Show(true);
    return true;
}

int MyApp::OnRun() {
    const int status = wxApp::OnRun();
    // Download and launcher threads may still run; ending here without destructors means
    // nothing they use is torn down beneath them.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    EndProcess(status);
}

void MyApp::OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                            const wxChar* msg) {
    std::cerr << wxString(file).utf8_string() << "(" << line << "): assertion \""
              << wxString(cond).utf8_string() << "\" failed in " << wxString(func).utf8_string()
              << "(): " << wxString(msg).utf8_string() << std::endl;
}
