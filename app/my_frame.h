// The main window: owns the seven pages, the platform's directories and address, the active
// message table, the return page and the update state, and is the only place that changes
// the shown page.
#pragma once

#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/sizer.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "build_settings.h"
#include "install_lock.h"
#include "local_fault.h"
#include "message_tables.h"
#include "notifier.h"
#include "page_fonts.h"
#include "page_look.h"
#include "page_picture.h"
#include "release_keys.h"
#include "release_manifest.h"
#include "update_state.h"

class Page1;
class Page2;
class Page3;
class Page4;
class Page5;
class Page6;
class Page7;

// The update state's twelve fields are the window's own, so logic can take an UpdateState&.
class MyFrame : public wxFrame, public UpdateState {
  public:
    MyFrame();

    // Shows `page` (1 to 7), hides the others and does what each page needs on entering or
    // leaving: installed versions and title (1), timers (2, 6, 7), version lines (3), download
    // worker (4).
    void ShowPage(int page);

    // Page 6 when an update tool is installed and whole, else page 7.
    void ShowNetworkErrorPage();

    // A failure on this computer, which the service answering again cannot cure: the error
    // page, which goes back to the kind's return page only on TRY AGAIN, and one message box
    // over it with the kind's heading and what became of the installation, naming `cause`.
    void ShowLocalFault(LocalFault kind, const std::string& cause);

    bool Destroy() override;

    // Switches to the language named as in page 1's choice (English for any other name):
    // writes both language files and relabels the seven pages in place, each as it was
    // built. Only while page 1 is shown, so pages 2 to 7 have never been shown.
    void ChangeLangUI(const std::string& name);

    std::string runpath;      // resource directory
    std::string imgpath;      // runpath's "img" folder, ending with a separator
    PagePicture pagePicture;  // "ota_bg.jpg" from imgpath, shared by the pages
    PageFonts pageFonts;      // the pages' texts and buttons share them
    PageLook pageLook;        // the design's colours, or the system's for high contrast
    wxIcon icon;
    std::string sysstr;
    std::string updateToolPath;  // install directory
    std::string verLink;         // version address, on serviceHost
    // The update service's host and the CA file trusted besides the system store: the build
    // settings, unless a test points them (and verLink) at a local service before START.
    std::string serviceHost = build_settings::kServiceHost;
    std::string extraCaFile = build_settings::kExtraCaFile;
    // The keys the check holds release manifests to: the ones built in, unless a test gives
    // others (keys that fail to read among them).
    BuiltInKeys releaseKeys = BuiltInReleaseKeys();
    // The release manifest the last check verified, which the install holds the archives to;
    // empty in a build without release keys.
    std::optional<ReleaseManifest> releaseManifest;
    std::vector<std::string> langList;
    const MessageTable* uni = nullptr;
    std::string localelang;
    // The page the error pages go back to: 2 or 4. Read and written on the UI thread; a
    // worker sets it from a posted call, just before it raises "networkError".
    int networkErrorPage = 2;
    // Set by ShowLocalFault: the error pages then go back only on TRY AGAIN and do not poll.
    // Cleared whenever a page other than an error page is shown.
    bool returnOnlyOnTryAgain = false;
    // The old installation still waits in the backup for a recovery to put it back: CONTINUE
    // would start nothing, so the error page is page 7. Set by a failed rollback, and at start
    // when an install is still under way after the recovery (it failed, or another copy is
    // installing); cleared when a download worker's recovery under the install lock has
    // succeeded.
    bool restorePending = false;

    wxBoxSizer* boxSizer = nullptr;
    Page1* page1 = nullptr;
    Page2* page2 = nullptr;
    Page3* page3 = nullptr;
    Page4* page4 = nullptr;
    Page5* page5 = nullptr;
    Page6* page6 = nullptr;
    Page7* page7 = nullptr;

  private:
    // The limits on the client area, which holds the page: a title bar and borders inside the
    // window's outer size would cut the page's right and bottom edges off.
    void FitClientAreaToPage();

    // Sets langList, uni and localelang from the locale, else the resource directory's
    // language file, else English.
    void ResolveLanguage();

    // Adds a page to boxSizer as at start-up and gives it its size.
    template <typename Page>
    Page* AddPage(Page* page);

    void ShowPage1(bool requested);
    void ShowPage2(bool requested);
    void ShowPage3(bool requested);
    void ShowPage4(bool requested);

    Notifier::Subscription m_networkErrorSubscription;
    // Held from start-up until page 1 shows, when a committed install's backup is left.
    std::unique_ptr<InstallLock> m_backupCleanup;
};
