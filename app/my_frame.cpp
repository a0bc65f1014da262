#include "my_frame.h"

#include <wx/bitmap.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include <filesystem>
#include <iostream>

#include "fault_texts.h"
#include "install_recovery.h"
#include "language.h"
#include "page1.h"
#include "page2.h"
#include "page3.h"
#include "page4.h"
#include "page5.h"
#include "page6.h"
#include "page7.h"
#include "resource_dir.h"
#include "service_addresses.h"
#include "system_contrast.h"
#include "system_info.h"
#include "user_locale.h"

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
              wxDEFAULT_FRAME_STYLE & ~(wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER)) {
    FitClientAreaToPage();
    // On a screen of another DPI the pages take their new size first (children hear of it
    // before their window), then the window's client area follows them.
    Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
        FitClientAreaToPage();
        SetClientSize(FromDIP(kPageSize));
        event.Skip();
    });

    sysstr = QuerySystemInfo().system;
    const wxString exe = wxStandardPaths::Get().GetExecutablePath();
    const fs::path exePath = fs::u8path(exe.utf8_string());
    // A current directory that has been removed under us cannot be asked for; the program's own
    // folder is the nearest sound stand-in.
    std::error_code ec;
    fs::path currentDir = fs::current_path(ec);
    if (ec) {
        currentDir = exePath.parent_path();
    }
    runpath = ResourceDirectory(exePath, currentDir, sysstr).u8string();
    imgpath = (fs::u8path(runpath) / "img" / "").u8string();

    const wxBitmap iconBitmap(FromUtf8(imgpath + "icon.png"), wxBITMAP_TYPE_PNG);
    if (iconBitmap.IsOk()) {
        icon.CopyFromBitmap(iconBitmap);
        SetIcon(icon);
    }

    updateToolPath = InstallDirectory(sysstr, HomeDirectory());
    verLink = VersionAddress(serviceHost, sysstr);
    ResolveLanguage();
    networkErrorPage = 2;
    m_networkErrorSubscription =
        Notifications().Subscribe("networkError", [this] { ShowNetworkErrorPage(); });
    static_cast<UpdateState&>(*this) = UpdateState{};

    boxSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(boxSizer);
    page1 = AddPage(new Page1(this));
    page2 = AddPage(new Page2(this));
    page3 = AddPage(new Page3(this));
    page4 = AddPage(new Page4(this));
    page5 = AddPage(new Page5(this));
    page6 = AddPage(new Page6(this));
    page7 = AddPage(new Page7(this));
    WatchContrastSetting(this, [this] {
        if (pageLook.AskAgain()) {
            PageBase* const pages[] = {page1, page2, page3, page4, page5, page6, page7};
            for (PageBase* page : pages) {
                page->ApplyLook();
            }
        }
    });

    // An install that a stop interrupted is undone before anything reads the installed
    // versions; a committed one's backup goes in the background once the window is up.
    m_backupCleanup = RecoverAtStart(fs::u8path(updateToolPath));
    restorePending = InstallUnderWay(SystemDisk(), fs::u8path(updateToolPath));
    ShowPage(1);
    if (m_backupCleanup) {
        CallAfter(
            [this] { FinishInBackground(fs::u8path(updateToolPath), std::move(m_backupCleanup)); });
    }

    // The size limits alone leave the window at its first height until a window manager
    // applies them; centring uses the size the window has now, so take the final one first.
    SetClientSize(FromDIP(kPageSize));
    Centre();
}

void MyFrame::FitClientAreaToPage() {
    SetMinClientSize(FromDIP(kPageSize));
    SetMaxClientSize(FromDIP(kPageSize));
}

void MyFrame::ResolveLanguage() {
    langList.assign(kLanguageCodes.begin(), kLanguageCodes.end());
    const Language language =
        ::ResolveLanguage(UserLocaleName(), kUserLocaleNaming, fs::u8path(runpath));
    uni = language.table;
    localelang = language.code;
}

template <typename Page>
Page* MyFrame::AddPage(Page* page) {
    boxSizer->Add(page, 0, 0, 0);
    boxSizer->Fit(page);
    return page;
}

void MyFrame::ChangeLangUI(const std::string& name) {
    const Language language = LanguageForName(name);
    // Every page built from here on reads the new table.
    uni = language.table;
    // A copy that cannot be written is left as it is; the language still changes for this run.
    WriteLanguageFile(fs::u8path(runpath), language.code);
    WriteLanguageFile(fs::u8path(updateToolPath), language.code);

    // Every page keeps its windows and takes its labels from the new table. New pages in place
    // of pages 2 to 7 would leave a screen reader that was already running holding the old
    // ones: it hears of their removal, and of no page added, so it cannot find them again.
    PageBase* const pages[] = {page1, page2, page3, page4, page5, page6, page7};
    for (PageBase* page : pages) {
        page->Relabel();
    }
}

void MyFrame::ShowPage(int page) {
    if (page != 6 && page != 7) {
        returnOnlyOnTryAgain = false;
    }
    PageBase* const pages[] = {page1, page2, page3, page4, page5, page6, page7};
    // A page made hidden has never been laid out: only a shown window is laid out when it is
    // sized. Laid out while still hidden, it shows in its final place at once.
    if (page >= 1 && page <= 7 && !pages[page - 1]->IsShown()) {
        pages[page - 1]->Layout();
    }
    ShowPage1(page == 1);
    ShowPage2(page == 2);
    ShowPage3(page == 3);
    ShowPage4(page == 4);
    page5->Show(page == 5);

    ShowErrorPage(page6, page6->check_Network_timer, page == 6);
    ShowErrorPage(page7, page7->check_Network_timer, page == 7);

    // The shown page passes the keyboard to its first button, so Enter and Space work at once.
    // A client that keeps the page's name and description learns they may have changed (page
    // 3's versions).
    if (page >= 1 && page <= 7) {
        pages[page - 1]->AnnounceTexts();
        pages[page - 1]->SetFocus();
    }
}

bool MyFrame::Destroy() {
    // A closed window lives on until the next idle time; a tick meanwhile would start a check
    // or a poll for a window that is going.
    page2->checking_timer.Stop();
    page2->wait_timer.Stop();
    page6->check_Network_timer.Stop();
    page7->check_Network_timer.Stop();
    return wxFrame::Destroy();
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
    // Fit lays the page out only when its size changes; new labels must be centred anew.
    page3->Layout();
}

void MyFrame::ShowPage4(bool requested) {
    page4->Show(requested);
    if (requested) {
        page4->StartDownloadWorker();
    }
}

void MyFrame::ShowNetworkErrorPage() {
    ShowPage(current_UpdateToolVersion.empty() || restorePending ? 7 : 6);
}

void MyFrame::ShowLocalFault(LocalFault kind, const std::string& cause) {
    networkErrorPage = FaultReturnPage(kind);
    if (!InstallationUnchanged(kind)) {
        restorePending = true;
    }
    // Set first: showing the error page keeps it, as showing any other page clears it.
    returnOnlyOnTryAgain = true;
    ShowNetworkErrorPage();
    // Without this box the page alone would send the user to check a network that works.
    wxMessageBox(FromUtf8(FaultBoxText(FaultTextsFor(*uni), kind, cause)), kTitle,
                 wxOK | wxICON_ERROR, this);
}
