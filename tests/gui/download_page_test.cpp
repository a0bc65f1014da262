// The download page against the local update service: a whole update from page 4 to page 5,
// a failed download that leads to the error page with 4 as the return page, from which the poll
// goes back to page 4, and a local failure, after which only TRY AGAIN does.
#include <vector>

#include "gui_fixture.h"
#include "install_journal.h"
#include "install_lock.h"
#include "install_names.h"
#include "local_service.h"
#include "network_poll.h"
#include "page2.h"
#include "page4.h"
#include "page5.h"
#include "page6.h"
#include "page7.h"
#include "sha256.h"
#include "test_certs.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;

namespace {

class DownloadPageTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        WriteZip(m_root.path() / "dl" / "driver.zip", {{"CP210x_VCP_Mac/version.txt", "6.1\n"}});
        WriteZip(m_root.path() / "dl" / "update.zip",
                 {{"DemoUpgrade-3.2.app/Contents/MacOS/tool", "tool"}});
        WriteZip(m_root.path() / "dl" / "intermediate.zip", {{"intermediate/part.bin", "part"}});
        WriteZip(m_root.path() / "dl" / "files.zip",
                 {{"files/OTA_Device_Table", std::string(300000, 't')}});
        m_service = std::make_unique<LocalService>(LocalService::Config{
            m_root.path(), TestCertificate("server.pem"), TestCertificate("server.key")});
    }

    // The frame's update state for the full plan, and page 4 trusting the test CA.
    void PrepareFullPlan() {
        frame->UpdateToolVersion = "3.2";
        frame->CP210x_VCP_DriverDirectory = "CP210x_VCP_Mac";
        frame->CP210x_VCP_DriverLink = m_service->base() + "/dl/driver.zip";
        frame->UpdateToolUrl = m_service->base() + "/dl/update.zip";
        frame->IntermediateUrl = m_service->base() + "/dl/intermediate.zip";
        frame->nV420PackageUrl = m_service->base() + "/dl/files.zip";
        frame->extraCaFile = TestCertificate("ca.pem");
        frame->page4->downloadTimeout = std::chrono::seconds(10);
        frame->page4->downloadPause = std::chrono::milliseconds(0);
    }

    std::int64_t ServedBytes() const {
        std::int64_t total = 0;
        for (const char* name : {"driver.zip", "update.zip", "intermediate.zip", "files.zip"}) {
            total += static_cast<std::int64_t>(fs::file_size(m_root.path() / "dl" / name));
        }
        return total;
    }

    LocalService& service() { return *m_service; }
    const fs::path& ServiceRoot() const { return m_root.path(); }

    std::size_t ArchiveRequests() const {
        std::size_t n = 0;
        for (const ReceivedRequest& r : m_service->Requests()) {
            n += r.target.rfind("/dl/", 0) == 0;
        }
        return n;
    }

  private:
    TempDir m_root;
    std::unique_ptr<LocalService> m_service;
};

TEST_F(DownloadPageTest, WholeUpdateEndsOnPage5WithAFullGauge) {
    OpenFrame();
    PrepareFullPlan();
    frame->ShowPage(4);
    ASSERT_TRUE(WaitFor([this] { return frame->page5->IsShown(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(frame->page4->IsShown());
    EXPECT_EQ(frame->page4->gauge->GetRange(), ServedBytes());
    EXPECT_EQ(frame->page4->gauge_value, ServedBytes());
    EXPECT_EQ(frame->page4->gauge->GetValue(), ServedBytes());
    EXPECT_EQ(ReadFile(InstallDir() / "CP210x_VCP_Mac" / "version.txt"), "6.1\n");
    EXPECT_EQ(ReadFile(InstallDir() / "files" / "OTA_Device_Table"), std::string(300000, 't'));
    EXPECT_TRUE(fs::exists(InstallDir() / "DemoUpgrade-3.2.app" / "Contents" / "MacOS" / "tool"));
    EXPECT_FALSE(fs::exists(InstallDir() / "tempFiles"));
}

TEST_F(DownloadPageTest, FailedDownloadShowsTheErrorPageWithReturnPage4) {
    for (const char* installed : {"", "1.2"}) {
        SCOPED_TRACE(std::string("installed tool \"") + installed + "\"");
        OpenFrame();
        PrepareFullPlan();
        frame->current_UpdateToolVersion = installed;
        service().AddFault("/dl/files.zip", {FaultKind::Status, 404});
        frame->ShowPage(4);
        wxWindow* errorPage = *installed ? static_cast<wxWindow*>(frame->page6)
                                         : static_cast<wxWindow*>(frame->page7);
        ASSERT_TRUE(WaitFor([&] { return errorPage->IsShown(); }, std::chrono::seconds(30)));
        EXPECT_EQ(frame->networkErrorPage, 4);
        // The archives fetched stay for the next worker; nothing of the one that failed.
        EXPECT_FALSE(fs::exists(InstallDir() / "tempFiles" / "files.zip"));
        service().ClearFaults();
        frame->Close(true);
        ASSERT_TRUE(WaitFor([this] { return !FrameExists(); }));
    }
}

TEST_F(DownloadPageTest, ThePollAfterAFailedDownloadDownloadsAgain) {
    WriteFile(ServiceRoot() / "version", "{}");
    for (const char* installed : {"", "1.2"}) {
        SCOPED_TRACE(std::string("installed tool \"") + installed + "\"");
        OpenFrame();
        PrepareFullPlan();
        frame->verLink = service().base() + "/version";
        frame->current_UpdateToolVersion = installed;
        Fault notFound(FaultKind::Status, 404);
        notFound.times = 1;
        service().AddFault("/dl/files.zip", notFound);
        std::vector<int> shown;
        for (int page : {2, 4}) {
            Pages(frame)[page - 1]->Bind(wxEVT_SHOW, [&shown, page](wxShowEvent& event) {
                if (event.IsShown()) {
                    shown.push_back(page);
                }
                event.Skip();
            });
        }
        frame->ShowPage(4);
        const bool tool = *installed;
        wxWindow* errorPage =
            tool ? static_cast<wxWindow*>(frame->page6) : static_cast<wxWindow*>(frame->page7);
        ASSERT_TRUE(WaitFor([&] { return errorPage->IsShown(); }, std::chrono::seconds(30)));
        wxTimer& poll =
            tool ? frame->page6->check_Network_timer : frame->page7->check_Network_timer;
        poll.Start(100);
        ASSERT_TRUE(WaitFor([this] { return frame->page5->IsShown(); }, std::chrono::seconds(30)));
        EXPECT_EQ(shown, (std::vector<int>{4, 4})) << "the check is not repeated";
        EXPECT_EQ(ReadFile(InstallDir() / "files" / "OTA_Device_Table"), std::string(300000, 't'));
        frame->Close(true);
        ASSERT_TRUE(WaitFor([this] { return !FrameExists(); }));
    }
}

// A network failure may be cured by the service answering again, so the poll goes back to
// page 4 by itself; a damaged archive would only be fetched again into the same failure, so
// after a local failure only TRY AGAIN goes back, the poll asks nothing meanwhile, and one
// message box names the cause. The next network failure is polled as ever. On page 6 (a tool
// installed) and page 7 alike.
class LocalFailureTest : public DownloadPageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LocalFailureTest, OnlyTryAgainGoesBackAndTheBoxNamesTheCause) {
    const bool toolInstalled = GetParam();
    OpenFrame();
    PrepareFullPlan();
    frame->current_UpdateToolVersion = toolInstalled ? "1.2" : "";
    WriteFile(ServiceRoot() / "version", "{}");
    frame->verLink = service().base() + "/version";
    WriteZip(ServiceRoot() / "dl" / "files.zip", {{"files/OTA_Device_Table", "table"}});
    DamageZip(ServiceRoot() / "dl" / "files.zip", Damage::BadChecksum);
    wxWindow* const errorPage =
        toolInstalled ? static_cast<wxWindow*>(frame->page6) : static_cast<wxWindow*>(frame->page7);
    wxWindow* const tryAgain = toolInstalled ? frame->page6->tryAgain : frame->page7->tryAgain;
    NetworkPoll& poll = toolInstalled ? frame->page6->network_poll : frame->page7->network_poll;
    bool page4Shown = false;
    frame->page4->Bind(wxEVT_SHOW, [&page4Shown](wxShowEvent& event) {
        page4Shown = page4Shown || event.IsShown();
        event.Skip();
    });
    const auto errorPageAgain = [&] {
        return WaitFor([&] { return errorPage->IsShown(); }, std::chrono::seconds(30));
    };
    const auto requests = [this] { return service().Requests().size(); };
    TakeMessageBoxes();

    frame->ShowPage(4);
    ASSERT_TRUE(errorPageAgain());
    EXPECT_EQ(frame->networkErrorPage, 4);
    const std::vector<std::string> boxes = TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("The update could not be installed.\nYour working installation is "
                             "unchanged.\n\nReason: ",
                             0),
              0u)
        << boxes[0];
    EXPECT_NE(boxes[0].find("files.zip"), std::string::npos) << boxes[0];
    std::size_t asked = requests();
    poll.Tick();
    EXPECT_FALSE(poll.Waiting());
    ProcessEvents();
    EXPECT_TRUE(errorPage->IsShown());
    EXPECT_EQ(requests(), asked) << "the poll asked the service while waiting for TRY AGAIN";

    // This time the download fails on the network.
    service().AddFault("/dl/files.zip", {FaultKind::Status, 404});
    ClickButton(tryAgain);
    ASSERT_TRUE(errorPageAgain());
    EXPECT_GT(requests(), asked);
    EXPECT_EQ(TakeMessageBoxes(), std::vector<std::string>{});
    asked = requests();
    page4Shown = false;
    poll.Tick();
    EXPECT_TRUE(WaitFor([&] { return page4Shown; }));
    EXPECT_GT(requests(), asked);

    // The window is closed only once the new worker has ended.
    ASSERT_TRUE(errorPageAgain());
    frame->Close(true);
    ASSERT_TRUE(WaitFor([this] { return !FrameExists(); }));
}

// After a rollback that failed, the tool is still in the backup: the box says when the
// installation comes back, not that it is unchanged, and the error page offers no CONTINUE
// until an install has put things right again.
TEST_F(DownloadPageTest, AFailedRollbackHoldsContinueBackUntilAnInstallSucceeds) {
    OpenFrame();
    PrepareFullPlan();
    frame->current_UpdateToolVersion = "1.2";
    TakeMessageBoxes();
    frame->ShowLocalFault(LocalFault::RollbackFailed, "Rename tempBackup/files: I/O error");
    EXPECT_EQ(ShownPage(frame), 7);
    EXPECT_EQ(frame->networkErrorPage, 4);
    EXPECT_EQ(TakeMessageBoxes(),
              std::vector<std::string>{
                  "The update failed and could not be undone.\nYour installation will be restored "
                  "the next time the updater starts.\n\nReason: Rename tempBackup/files: I/O "
                  "error"});
    frame->ShowNetworkErrorPage();
    EXPECT_EQ(ShownPage(frame), 7) << "CONTINUE offered while the tool is in the backup";

    ClickButton(frame->page7->tryAgain);
    ASSERT_TRUE(WaitFor([this] { return frame->page5->IsShown(); }, std::chrono::seconds(30)));
    frame->ShowNetworkErrorPage();
    EXPECT_EQ(ShownPage(frame), 6);
}

// A window opened while another copy is halfway through an install (its journal there, its
// lock held) leaves the directory alone, and offers no CONTINUE: the tool there may be the
// half-made one. A worker's recovery under the lock, once it gets it, gives CONTINUE back.
TEST_F(DownloadPageTest, AnInstallUnderWayAtStartHoldsContinueBack) {
    fs::create_directories(InstallDir() / (BuiltForWindows() ? "CoordinatorUpgrade-1.0.exe"
                                                             : "CoordinatorUpgrade-1.0.app"));
    InstallJournal journal;
    journal.created = {"files"};
    WriteFile(InstallDir() / kJournalName, FormatJournal(journal));
    {
        const std::unique_ptr<InstallLock> other = InstallLock::TryTake(InstallDir());
        ASSERT_TRUE(other);
        OpenFrame();
    }
    EXPECT_TRUE(fs::exists(InstallDir() / kJournalName));
    EXPECT_EQ(frame->current_UpdateToolVersion, "1.0");
    frame->ShowNetworkErrorPage();
    EXPECT_EQ(ShownPage(frame), 7);
    PrepareFullPlan();
    frame->ShowPage(4);
    ASSERT_TRUE(WaitFor([this] { return frame->page5->IsShown(); }, std::chrono::seconds(30)));
    frame->ShowNetworkErrorPage();
    EXPECT_EQ(ShownPage(frame), 6);
}

// While another copy holds the install lock, page 4 says that it waits for it, with an empty
// gauge, and goes on by itself once the lock is free.
TEST_F(DownloadPageTest, SaysThatItWaitsForAnotherCopyAndGoesOnWhenItEnds) {
    OpenFrame();
    PrepareFullPlan();
    fs::create_directories(InstallDir());
    std::unique_ptr<InstallLock> other = InstallLock::TryTake(InstallDir());
    ASSERT_TRUE(other);
    frame->ShowPage(4);
    const wxString waiting = wxString::FromUTF8("  Waiting for another copy of the updater...  ");
    ASSERT_TRUE(WaitFor([&] { return frame->page4->txt2->GetLabel() == waiting; },
                        std::chrono::seconds(30)));
    EXPECT_EQ(frame->page4->gauge->GetValue(), 0);
    EXPECT_FALSE(fs::exists(InstallDir() / "tempFiles"))
        << "staged while another copy holds the lock";
    other.reset();
    ASSERT_TRUE(WaitFor([this] { return frame->page5->IsShown(); }, std::chrono::seconds(30)));
    EXPECT_EQ(frame->page4->txt2->GetLabel(), wxString::FromUTF8("  Please wait..."));
    EXPECT_EQ(ReadFile(InstallDir() / "files" / "OTA_Device_Table"), std::string(300000, 't'));
}

// This window checked release 1 while another copy installed release 2 (its serial stands in
// the install directory): UPDATE fetches and installs nothing and goes back to the check.
TEST_F(DownloadPageTest, AReleaseOlderThanTheInstalledOneGoesBackToTheCheck) {
    OpenFrame();
    PrepareFullPlan();
    ReleaseManifest release1;
    release1.serial = 1;
    for (const char* name : {"driver.zip", "update.zip", "intermediate.zip", "files.zip"}) {
        const std::string bytes = ReadFile(ServiceRoot() / "dl" / name);
        release1.archives.push_back(
            {name == std::string("driver.zip") ? "CP210x_VCP_Mac.zip" : name, bytes.size(),
             Sha256Hex(bytes), ""});
    }
    frame->releaseManifest = release1;
    fs::create_directories(InstallDir());
    WriteFile(InstallDir() / kReleaseSerialName, "2\n");
    frame->ShowPage(4);
    ASSERT_TRUE(WaitFor([this] { return frame->page2->IsShown(); }, std::chrono::seconds(30)));
    EXPECT_EQ(ArchiveRequests(), 0u);
    EXPECT_EQ(ReadFile(InstallDir() / kReleaseSerialName), "2\n");
    EXPECT_FALSE(fs::exists(InstallDir() / "files"));
    EXPECT_FALSE(fs::exists(InstallDir() / "tempFiles"));
}

// CANCEL works while page 4 waits: the window closes, and the worker stops waiting, having
// touched nothing, although the lock is never freed.
TEST_F(DownloadPageTest, CancelEndsTheWaitForAnotherCopy) {
    OpenFrame();
    PrepareFullPlan();
    fs::create_directories(InstallDir());
    const std::unique_ptr<InstallLock> other = InstallLock::TryTake(InstallDir());
    ASSERT_TRUE(other);
    frame->ShowPage(4);
    const wxString waiting = wxString::FromUTF8("  Waiting for another copy of the updater...  ");
    ASSERT_TRUE(WaitFor([&] { return frame->page4->txt2->GetLabel() == waiting; },
                        std::chrono::seconds(30)));
    const std::weak_ptr<DownloadWorker> worker = frame->page4->download_thread;
    ClickButton(frame->page4->cancel);
    ASSERT_TRUE(WaitFor([this] { return !FrameExists(); }));
    EXPECT_TRUE(WaitFor([&] { return worker.expired(); }, std::chrono::seconds(30)));
    EXPECT_EQ(ArchiveRequests(), 0u);
    EXPECT_FALSE(fs::exists(InstallDir() / "tempFiles"));
}

// A journal that lies stops the install before anything moves: the box names the journal and
// does not call the installation unchanged, CONTINUE is held back, and once the journal is moved
// away TRY AGAIN installs.
TEST_F(DownloadPageTest, AJournalThatLiesStopsTheInstallAndTheBoxNamesIt) {
    OpenFrame();
    PrepareFullPlan();
    frame->current_UpdateToolVersion = "1.2";
    const fs::path journal = InstallDir() / "tempJournal";
    WriteFile(journal, "install journal 1\nstate installing\ncreated ../user-data.txt\nend\n");
    TakeMessageBoxes();
    frame->ShowPage(4);
    ASSERT_TRUE(WaitFor([this] { return frame->page7->IsShown(); }, std::chrono::seconds(30)));
    const std::vector<std::string> boxes = TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("The install folder holds an install journal that the updater "
                             "cannot trust.\nThe install folder was left as it is.\n\nReason: ",
                             0),
              0u)
        << boxes[0];
    EXPECT_NE(boxes[0].find(journal.u8string()), std::string::npos) << boxes[0];
    EXPECT_TRUE(fs::exists(journal));

    fs::remove(journal);
    ClickButton(frame->page7->tryAgain);
    ASSERT_TRUE(WaitFor([this] { return frame->page5->IsShown(); }, std::chrono::seconds(30)));
}

INSTANTIATE_TEST_SUITE_P(ErrorPages, LocalFailureTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "Page6" : "Page7");
});

}  // namespace
