// Saves a picture of each of the seven pages of the real main window, in one language, as
// <out>/<language>/page<N>.png. Usage: page_screenshots LANGUAGE OUTDIR (run in an X server,
// with the project root as the current directory so img/ is found).
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "environment_variable.h"
#include "my_frame.h"
#include "page2.h"
#include "page4.h"
#include "page5.h"
#include "page6.h"
#include "page7.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;

namespace {

// Sample versions so page 3 shows both lines and page 1 a title with a version.
void FillSampleState(MyFrame* frame) {
    frame->current_UpdateToolVersion = "1.2";
    frame->current_nV420PackageVersion = "0105";
    frame->UpdateToolVersion = "1.3";
    frame->nV420PackageVersion = "0106";
}

// Shows `page` as a user would see it, without the timers moving anything meanwhile.
void ShowStill(MyFrame* frame, int page) {
    if (page == 4) {
        // Showing page 4 starts a download worker, which would soon move the window on.
        frame->ShowPage(5);
        frame->page5->Hide();
        frame->page4->Show();
    } else {
        frame->ShowPage(page);
    }
    frame->page2->checking_timer.Stop();
    frame->page2->wait_timer.Stop();
    frame->page6->check_Network_timer.Stop();
    frame->page7->check_Network_timer.Stop();
    if (page == 2) {
        frame->page2->checking_gauge->SetValue(400);
    }
    if (page == 4) {
        frame->page4->ResetGaugeProgress(100);
        frame->page4->SetGaugeProgress(62);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: page_screenshots LANGUAGE OUTDIR\n";
        return 2;
    }
    const std::string language = argv[1];
    const fs::path outDir = fs::path(argv[2]) / language;
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv)) {
        return 1;
    }
    // The window picks its language from the locale, as at a user's start; set after wx has
    // started, so that GTK does not warn about a locale the C library lacks.
    SetEnv("LC_ALL", language + ".UTF-8");
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxInitAllImageHandlers();

    auto* frame = new MyFrame();
    FillSampleState(frame);
    frame->Show(true);
    fs::create_directories(outDir);
    for (int page = 1; page <= 7; ++page) {
        ShowStill(frame, page);
        const fs::path file = outDir / ("page" + std::to_string(page) + ".png");
        if (!Snapshot(frame).SaveFile(file.string(), wxBITMAP_TYPE_PNG)) {
            std::cerr << "could not save " << file << "\n";
            return 1;
        }
        std::cout << file.string() << "\n";
    }
    frame->Destroy();
    wxEntryCleanup();
    return 0;
}
