#include "page2.h"

#include <ctime>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "access_texts.h"
#include "fault_texts.h"
#include "install_directory.h"
#include "installed_versions.h"
#include "my_frame.h"
#include "release_serial.h"
#include "system_info.h"
#include "update_decision.h"

namespace {

// What the box says of a refused folder, in the window's language: what is wrong with it, the
// folder, and what an administrator can do about it.
std::string RefusedFolderCause(const FaultTable& texts, const FolderFault& fault) {
    return std::string(Text(
               texts, fault.kind == FolderFault::Kind::Link
                          ? FaultMsg::This_folder_is_a_link_to_another_place
                          : FaultMsg::Other_accounts_of_this_computer_can_change_this_folder)) +
           " " + fault.folder.u8string() + "\n" +
           Text(texts, FaultMsg::An_administrator_must_delete_it_or_give_it_the_access_list);
}

}  // namespace

Page2::Page2(MyFrame* frame) : PageBase(frame, false), checking_timer(this), wait_timer(this) {
    txt1 = MakePageText(Msg::Checking_for_the_latest_Version_of, 15);
    txt2 = MakePageText(Msg::the_Coordinator_Update_Tool, 15);
    checking_gauge =
        MakeGauge(wxPoint(147, 250), wxColour("#003E7E"), wxColour("#FFFFFF"), wxColour("#808285"));
    checking_gauge->SetRange(1000);
    // The bar sweeps the whole time the check runs; its position says nothing of the check.
    checking_gauge->SetBusy(true);
    checking_gauge->SetAccessibleName(wxString::FromUTF8(CheckingGaugeName(*frame->uni)));
    Bind(wxEVT_TIMER, &Page2::OnCheckingTimer, this, checking_timer.GetId());
    Bind(wxEVT_TIMER, &Page2::OnWaitTimer, this, wait_timer.GetId());
    cancel = MakePlainButton(Msg::CANCEL);
    Bind(wxEVT_BUTTON, &Page2::OnCancel, this, cancel->GetId());

    SetSpokenTexts({txt1, txt2}, {});

    AddSpacer(145);
    AddCentred(txt1);
    AddSpacer(20);
    AddCentred(txt2);
    AddSpacer(100);
    AddCentred(cancel);
}

void Page2::Relabel() {
    checking_gauge->SetAccessibleName(wxString::FromUTF8(CheckingGaugeName(*frame->uni)));
    checking_gauge->SetValue(0);
    PageBase::Relabel();
}

void Page2::getCurrentVersion() {
    ReadInstalledVersions(std::filesystem::u8path(frame->updateToolPath), frame->sysstr, *frame);
}

void Page2::OnCheckingTimer(wxTimerEvent&) {
    const std::int64_t next = checking_gauge->GetValue() + 10;
    if (next <= checking_gauge->GetRange()) {
        checking_gauge->SetValue(next);
        checking_gauge->Redraw();
    } else {
        checking_gauge->SetValue(0);
    }
}

LatestVersionSource Page2::CheckSource() const {
    LatestVersionSource source;
    source.versionAddress = frame->verLink;
    source.serviceHost = frame->serviceHost;
    source.system = QuerySystemInfo();
    source.extraCaFile = frame->extraCaFile;
    source.trust.keys = frame->releaseKeys.keys;
    source.trust.keysFault = frame->releaseKeys.fault;
    source.trust.platform = ManifestPlatform(frame->sysstr);
    source.trust.now = std::time(nullptr);
    return source;
}

void Page2::getLatestVersion() {
    // The thread gets copies: the update state does not change while page 2 waits.
    m_latest.Start<LatestVersions>(
        [source = CheckSource(), state = static_cast<const UpdateState&>(*frame),
         installDir = std::filesystem::u8path(frame->updateToolPath)]() mutable {
            LatestVersions latest;
            try {
                if (!source.trust.keys.empty()) {
                    source.trust.installedSerial = ReadInstalledSerial(installDir);
                }
            } catch (const std::exception& e) {
                // This computer's fault, not the update's: the serial is part of what is
                // installed.
                latest.failure = e.what();
                latest.localFault = LocalFault::VersionsUnreadable;
                return latest;
            }
            try {
                latest.manifest =
                    FetchLatestVersions(source, state, [&source] { return GetDriver(source); });
                latest.state = std::move(state);
            } catch (const ManifestRefusal& e) {
                latest.failure = e.what();
                latest.localFault = LocalFault::NotFromMaker;
            } catch (const ReleaseKeysUnreadable& e) {
                // Without its keys the updater can check no release: its own copy is damaged.
                latest.failure = e.what();
                latest.localFault = LocalFault::VersionsUnreadable;
            } catch (const std::exception& e) {
                latest.failure = e.what();
            }
            return latest;
        },
        [this](LatestVersions latest) { OnLatestVersions(std::move(latest)); });
}

std::optional<DriverAnswer> Page2::GetDriver(const LatestVersionSource& source) {
    return FetchDriverRecord(source);
}

void Page2::OnWaitTimer(wxTimerEvent&) {
    wait_timer.Stop();
    getLatestVersion();
}

void Page2::OnLatestVersions(LatestVersions latest) {
    // Nothing leads away from page 2 while it waits but its own answer; should anything else
    // have shown another page, the answer must not undo that.
    if (!IsShown()) {
        return;
    }
    if (latest.localFault) {
        // Polling would bring the same failure back: a refused release stays refused until the
        // maker publishes anew.
        std::cout << "Version check failed: " << latest.failure << std::endl;
        frame->ShowLocalFault(*latest.localFault, latest.failure);
        return;
    }
    if (!latest.state) {
        // A malformed document ends the check like a lost connection: the error page offers
        // to try again (or to go on with the installed tool) instead of leaving the user on a
        // page that never moves on.
        std::cout << "Version check failed: " << latest.failure << std::endl;
        frame->ShowNetworkErrorPage();
        frame->networkErrorPage = 2;
        return;
    }
    // A failed check leaves the update state as it found it, also when the installed versions
    // fail after the newest ones were applied.
    const UpdateState before = *frame;
    static_cast<UpdateState&>(*frame) = std::move(*latest.state);
    int next = 0;
    try {
        // Read here rather than on the thread: a few small local files, and the install
        // directory is made on the UI thread as at every other reading.
        getCurrentVersion();
        next = NextPageAfterCheck(*frame);
    } catch (const std::runtime_error& e) {
        // An install directory that cannot be made or read is this computer's fault: polling
        // the service would only bring the same failure back every ten seconds.
        static_cast<UpdateState&>(*frame) = before;
        std::cout << "Version check failed: " << e.what() << std::endl;
        if (const auto* refused = dynamic_cast<const InstallFolderRefused*>(&e)) {
            frame->ShowLocalFault(LocalFault::FolderRefused,
                                  RefusedFolderCause(FaultTextsFor(*frame->uni), refused->fault()));
        } else {
            frame->ShowLocalFault(LocalFault::VersionsUnreadable, e.what());
        }
        return;
    }
    frame->releaseManifest = std::move(latest.manifest);
    frame->ShowPage(next);
}

void Page2::OnCancel(wxCommandEvent&) {
    frame->Close(true);
}
