// Page 2, the checking page: a sweeping gauge while the newest versions are fetched.
#pragma once

#include <wx/timer.h>

#include <optional>
#include <string>

#include "background_request.h"
#include "driver_record.h"
#include "latest_version.h"
#include "local_fault.h"
#include "page_base.h"
#include "update_state.h"

class Page2 : public PageBase {
  public:
    explicit Page2(MyFrame* frame);

    TransparentText* txt1;
    TransparentText* txt2;
    ProgressGauge* checking_gauge;
    wxTimer checking_timer;
    wxTimer wait_timer;
    FlatButton* cancel;

    // Reads the installed versions into the main window's update state; throws when the
    // install directory or a source exists but cannot be read.
    void getCurrentVersion();

    // Starts fetching the newest versions, the version document and then GetDriver's
    // record, on a thread of its own; OnLatestVersions takes them. The window takes no input
    // meanwhile.
    void getLatestVersion();
    // The driver record for this system, or nothing on any failure. Any thread.
    static std::optional<DriverAnswer> GetDriver(const LatestVersionSource& source);

    // Also the gauge's name, and the gauge back at its start.
    void Relabel() override;

    void OnCheckingTimer(wxTimerEvent& event);
    // The check, one second after the page is shown: the newest and the installed versions,
    // then the page they call for, or the error page when the check fails.
    void OnWaitTimer(wxTimerEvent& event);
    void OnCancel(wxCommandEvent& event);

    // Whether the check waits for the update service.
    bool CheckWaiting() const { return m_latest.Waiting(); }

  private:
    // The update state with the newest versions applied, or why they could not be had.
    struct LatestVersions {
        std::optional<UpdateState> state;
        std::optional<ReleaseManifest> manifest;
        std::string failure;
        // A failure that asking the service again cannot cure: the release manifest refused, or
        // the installed serial it is held to unreadable.
        std::optional<LocalFault> localFault;
    };

    LatestVersionSource CheckSource() const;
    // The rest of the check, on the UI thread, once the newest versions are in.
    void OnLatestVersions(LatestVersions latest);

    BackgroundRequest m_latest{this};
};
