#include "my_frame.h"

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <filesystem>
#include <iostream>

#include "build_settings.h"
#include "page1.h"
#include "page2.h"
#include "page3.h"
#include "page4.h"
#include "page5.h"
#include "page6.h"
#include "page7.h"
#include "resource_dir.h"
#include "service_addresses.h"
#include "system_info.h"

namespace fs = std::filesystem;

namespace {

const char kTitle[] = "TEVAL EU Coordinator Update Tool";
const wxSize kPageSize(615, 460);

void StartUnlessRunning(wxTimer& timer, int milliseconds) {
    if (!timer.IsRunning()) {
        timer.Start(milliseconds);
    }
}

// True when the timer was running.
bool StopIfRunning(wxTimer& timer) {
    if (!timer.IsRunning()) {
        return false;
    }
    timer.Stop();
    return true;
}

// Pages 6 and 7 poll the update service only while they are shown.
void ShowErrorPage(wxWindow* page, wxTimer& poll, bool requested) {
    page->Show(requested);
    if (requested) {
        StartUnlessRunning(poll, 10000);
    } else {
        StopIfRunning(poll);
    }
}

wxString FromUtf8(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
}

}  // namespace

MyFrame::MyFrame()
    : wxFrame(nullptr, wxID_ANY, kTitle, wxDefaultPosition, wxSize(615, 425),
              wxDEFAULT_FRAME_STYLE & ~(wxMINIMIZE_BOX | wxMAXIMIZE_BOX)) {
    SetMaxSize(kPageSize);
    SetMinSize(kPageSize);

    sysstr = QuerySystemInfo().system;
    const wxString exe = wxStandardPaths::Get().GetExecutablePath();
    runpath =
        ResourceDirectory(fs::u8path(exe.utf8_string()), fs::current_path(), sysstr).u8string();
    imgpath = (fs::u8path(runpath) / "img" / "").u8string();

    const wxBitmap iconBitmap(FromUtf8(imgpath + "icon.png"), wxBITMAP_TYPE_PNG);
    if (iconBitmap.IsOk()) {
        icon.CopyFromBitmap(iconBitmap);
        SetIcon(icon);
    }

    updateToolPath = InstallDirectory(sysstr, HomeDirectory());
    verLink = VersionAddress(build_settings::kServiceHost, sysstr);
    ResolveLanguage();
    networkErrorPage = 2;
    m_networkErrorSubscription =
        Notifications().Subscribe("networkError", [this] { ShowNetworkErrorPage(); });
    static_cast<UpdateState&>(*this) = UpdateState{};

    boxSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(boxSizer);
    const auto addPage = [this](auto* page) {
        boxSizer->Add(page, 0, 0, 0);
        boxSizer->Fit(page);
        return page;
    };
    page1 = addPage(new Page1(this));
    page2 = addPage(new Page2(this));
    page3 = addPage(new Page3(this));
    page4 = addPage(new Page4(this));
    page5 = addPage(new Page5(this));
    page6 = addPage(new Page6(this));
    page7 = addPage(new Page7(this));

    ShowPage(1);

    // The size limits alone leave the window at its first height until a window manager
    // applies them; centring uses the size the window has now, so take the final one first.
    SetSize(kPageSize);
    Centre();
}

void MyFrame::ResolveLanguage() {
    langList = {"en", "pl", "ro", "da", "de"};
    uni = &englist;
    localelang = "en";
}

void MyFrame::ShowPage(int page) {
    ShowPage1(page == 1);
    ShowPage2(page == 2);
    ShowPage3(page == 3);
    ShowPage4(page == 4);
    page5->Show(page == 5);

    ShowErrorPage(page6, page6->check_Network_timer, page == 6);
    ShowErrorPage(page7, page7->check_Network_timer, page == 7);
}

void MyFrame::ShowPage1(bool requested) {
    page1->Show(requested);
    if (!requested) {
        return;
    }
    try {
        page2->getCurrentVersion();
    } catch (const std::exception& e) {
        // The window opens anyway, with the versions found before the failure.
        std::cerr << "Reading the installed versions failed: " << e.what() << std::endl;
    }
    if (!current_UpdateToolVersion.empty()) {
        SetTitle(FromUtf8(std::string(kTitle) + " v" + current_UpdateToolVersion));
    }
}

void MyFrame::ShowPage2(bool requested) {
    page2->Show(requested);
    if (requested) {
        StartUnlessRunning(page2->checking_timer, 30);
        StartUnlessRunning(page2->wait_timer, 1000);
        return;
    }
    if (StopIfRunning(page2->checking_timer)) {
        page2->checking_gauge->SetValue(0);
    }
    StopIfRunning(page2->wait_timer);
}

void MyFrame::ShowPage3(bool requested) {
    if (!requested) {
        page3->Hide();
        return;
    }
    if (current_UpdateToolVersion.empty() || current_nV420PackageVersion.empty()) {
        page3->installed_version_is->Hide();
    } else {
        page3->installed_version_is->SetLabel(
            FromUtf8(Text(*uni, Msg::Installed_version_is) + std::string(" ") +
                     current_UpdateToolVersion + " + " + current_nV420PackageVersion + " "));
    }
    page3->latest_version_is->SetLabel(FromUtf8(Text(*uni, Msg::Newest_version_is) +
                                                std::string(" ") + UpdateToolVersion + " + " +
                                                nV420PackageVersion + " "));
    page3->Show();
    boxSizer->Fit(page3);
}

void MyFrame::ShowPage4(bool requested) {
    page4->Show(requested);
    if (requested) {
        page4->StartDownloadWorker();
    }
}

void MyFrame::ShowNetworkErrorPage() {
    ShowPage(current_UpdateToolVersion.empty() ? 7 : 6);
}
