// The check on page 2 and the error pages' poll, against a local update service over real TLS.
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "gui_fixture.h"
#include "local_service.h"
#include "page1.h"
#include "page2.h"
#include "page6.h"
#include "page7.h"
#include "release_keys.h"
#include "service_addresses.h"
#include "test_certs.h"
#include "ui_bridge.h"

using namespace std::chrono_literals;

namespace {

const std::string kVersionPath = BuiltForWindows() ? "/nv420test/appApi/get/nv420ToolVersion"
                                                   : "/nv420test/appApi/get/nv420ToolMacVersion";
const std::string kDriverPath = "/nv420test/appApi/get/nV420CoordinatorUpdateToolUSBDriver";

struct Versions {
    std::string tool;
    std::string package;  // four characters: the installed one is read from fixed positions
    std::string driver;
};

class CheckTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        StartService(0);
    }

    void StartService(std::uint16_t port) {
        service = std::make_unique<LocalService>(
            LocalService::Config{serviceRoot.path(), TestCertificate("server.pem"),
                                 TestCertificate("server.key"), port});
        host = service->host();
    }

    void Publish(const Versions& newest) {
        WriteFile(serviceRoot.path() / kVersionPath.substr(1),
                  R"({"UpdateToolVersion":")" + newest.tool +
                      R"(","UpdateToolUrl":"{{base}}\/update.zip","nV420PackageVersion":")" +
                      newest.package + R"(","nV420PackageUrl":"{{base}}\/files.zip"})");
        WriteFile(serviceRoot.path() / kDriverPath.substr(1),
                  R"({"version":")" + newest.driver +
                      R"(","directory":"CP210x","installer":"i","link":"{{base}}\/CP210x.zip"})");
    }

    void Install(const Versions& installed) {
        if (!installed.tool.empty()) {
            // The tool as each system has it: a program on Windows, a bundle elsewhere.
            const std::string name = "DemoUpgrade-" + installed.tool;
            if (BuiltForWindows()) {
                WriteFile(InstallDir() / (name + ".exe"), "MZ");
            } else {
                std::filesystem::create_directories(InstallDir() / (name + ".app"));
            }
        }
        if (!installed.package.empty()) {
            std::string line(150, '.');
            for (int i = 0; i < 4; ++i) {
                line[141 + 2 * i] = installed.package[i];
            }
            WriteFile(InstallDir() / "files" / "OTA_Device_Table", line + "\n");
        }
        if (!installed.driver.empty()) {
            WriteFile(InstallDir() / "CP210x" / "version.txt", installed.driver + "\n");
        }
    }

    // The window, pointed at the local service, with START clicked.
    void OpenAndStart() {
        OpenFrame();
        frame->serviceHost = host;
        frame->verLink = VersionAddress(host, frame->sysstr);
        frame->extraCaFile = TestCertificate("ca.pem");
        ClickButton(frame->page1->start);
        ASSERT_EQ(ShownPage(frame), 2);
    }

    bool WaitForPage(int page, std::chrono::milliseconds timeout = 10s) {
        return WaitFor([&] { return ShownPage(frame) == page; }, timeout);
    }

    TempDir serviceRoot;
    std::unique_ptr<LocalService> service;
    std::string host;  // of the service, also while it is stopped
};

std::size_t LineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

struct DecisionCase {
    const char* name;
    Versions installed;
    Versions newest;
    int page;
};

void PrintTo(const DecisionCase& c, std::ostream* out) {
    *out << c.name;
}

class DecisionTest : public CheckTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(DecisionTest, ShowsThePageTheVersionsCallFor) {
    const DecisionCase& c = GetParam();
    Install(c.installed);
    Publish(c.newest);
    // Showing page 4 starts a download; held up here, it leaves page 4 shown.
    Fault stall(FaultKind::StallHeaders);
    stall.delay = 60s;
    service->AddFault("/CP210x.zip", stall);
    OpenAndStart();
    EXPECT_TRUE(WaitForPage(c.page)) << "shown: " << ShownPage(frame);
    EXPECT_EQ(frame->UpdateToolVersion, c.newest.tool);
    EXPECT_EQ(frame->CP210x_VCP_DriverVersion, c.newest.driver);
}

INSTANTIATE_TEST_SUITE_P(
    Check, DecisionTest,
    ::testing::Values(
        DecisionCase{"EverythingCurrent", {"3.2", "1207", "6.0"}, {"3.2", "1207", "6.0"}, 5},
        DecisionCase{"OnlyTheDriverDiffers", {"3.2", "1207", "6.0"}, {"3.2", "1207", "6.1"}, 4},
        DecisionCase{"ThePackageDiffers", {"3.2", "1207", "6.0"}, {"3.2", "1208", "6.0"}, 3},
        DecisionCase{"TheToolDiffers", {"3.2", "1207", "6.0"}, {"3.3", "1207", "6.1"}, 3},
        DecisionCase{"TheToolDiffersInCase", {"a.b", "1207", "6.0"}, {"A.b", "1207", "6.0"}, 3},
        DecisionCase{"NothingInstalledOlderNewest", {"", "", ""}, {"3.1", "1207", "6.0"}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckTest, EmptyAnswersAndEmptyInstallGivePage5) {
    WriteFile(serviceRoot.path() / kVersionPath.substr(1), R"({"other":"x"})");
    OpenAndStart();
    EXPECT_TRUE(WaitForPage(5)) << "shown: " << ShownPage(frame);
}

enum class Spoil {
    ServiceGone,
    ErrorStatus,
    MalformedDocument,
    UnreadableInstall,
    NoInstallDir,
    ManifestMissing,
    ManifestUnreachable,
    SerialUnreadable,
    KeysUnreadable,
};

struct FailureCase {
    const char* name;
    bool toolInstalled;
    Spoil spoil;
    int page;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class FailedCheckTest : public CheckTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedCheckTest, ShowsTheErrorPageAndWritesOneLine) {
    const FailureCase& c = GetParam();
    const bool signedRelease =
        c.spoil == Spoil::ManifestMissing || c.spoil == Spoil::ManifestUnreachable ||
        c.spoil == Spoil::SerialUnreadable || c.spoil == Spoil::KeysUnreadable;
    if (signedRelease && BuiltInReleaseKeys().keys.empty()) {
        GTEST_SKIP() << "this build installs unsigned releases";
    }
    Install({c.toolInstalled ? "3.2" : "", "1207", ""});
    Publish({"3.3", "1208", ""});
    OpenAndStart();
    frame->networkErrorPage = 4;
    TakeMessageBoxes();
    switch (c.spoil) {
        case Spoil::ServiceGone:
            service.reset();
            break;
        case Spoil::ErrorStatus:
            service->AddFault(kVersionPath, {FaultKind::Status, 500});
            break;
        case Spoil::MalformedDocument:
            WriteFile(serviceRoot.path() / kVersionPath.substr(1),
                      R"({"UpdateToolUrl":"x","UpdateToolVersion"})");
            break;
        case Spoil::UnreadableInstall:
            std::filesystem::remove(InstallDir() / "files" / "OTA_Device_Table");
            std::filesystem::create_directories(InstallDir() / "files" / "OTA_Device_Table");
            break;
        case Spoil::NoInstallDir:
            // A file where the install directory's parent belongs: the folder cannot be made,
            // as on a machine whose C:\ is closed to standard users.
            std::filesystem::remove_all(InstallDir().parent_path());
            WriteFile(InstallDir().parent_path(), "not a folder");
            break;
        case Spoil::ManifestMissing:
            service->AddFault(kVersionPath + ".sig", {FaultKind::Status, 404});
            break;
        case Spoil::ManifestUnreachable:
            service->AddFault(kVersionPath + ".sig", {FaultKind::Status, 503});
            break;
        case Spoil::KeysUnreadable:
            // As a damaged copy of the program would hold them.
            frame->releaseKeys = ReadBuiltInKeys("-----BEGIN PUBLIC KEY-----\nMCow\n");
            break;
        case Spoil::SerialUnreadable:
            // Not a fresh installation, whose floor would be the build's lowest serial. (Links
            // and files this user cannot read are the serial's own test; a folder stands there
            // on every system.)
            std::filesystem::create_directories(InstallDir() / "releaseSerial");
            break;
    }
    testing::internal::CaptureStdout();
    const bool shown = WaitForPage(c.page);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(shown) << "shown: " << ShownPage(frame);
    EXPECT_EQ(frame->networkErrorPage, 2);
    EXPECT_EQ(LineCount(out), 1u) << out;
    EXPECT_GT(out.size(), 1u);
    EXPECT_EQ(frame->UpdateToolVersion, "") << "the failed check changed the state";
    EXPECT_EQ(frame->UpdateToolUrl, "");
    // An installation that cannot be read is this computer's fault: a box says so, and only
    // TRY AGAIN goes back.
    // So is a release that is not the maker's: polling would only bring it back.
    const bool notFromMaker = c.spoil == Spoil::ManifestMissing;
    const bool local = c.spoil == Spoil::UnreadableInstall || c.spoil == Spoil::NoInstallDir ||
                       c.spoil == Spoil::SerialUnreadable || c.spoil == Spoil::KeysUnreadable ||
                       notFromMaker;
    const std::vector<std::string> boxes = TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), local ? 1u : 0u);
    if (notFromMaker) {
        EXPECT_EQ(boxes[0].rfind("The update is not from the maker.", 0), 0u) << boxes[0];
        EXPECT_NE(boxes[0].find("release manifest missing"), std::string::npos) << boxes[0];
    } else if (local) {
        EXPECT_EQ(boxes[0].rfind("The installed versions could not be checked.", 0), 0u)
            << boxes[0];
        EXPECT_NE(boxes[0].find(c.spoil == Spoil::NoInstallDir       ? "Teval"
                                : c.spoil == Spoil::SerialUnreadable ? "releaseSerial"
                                : c.spoil == Spoil::KeysUnreadable   ? "release keys"
                                                                     : "OTA_Device_Table"),
                  std::string::npos)
            << boxes[0];
    }
    EXPECT_EQ(frame->returnOnlyOnTryAgain, local);
}

INSTANTIATE_TEST_SUITE_P(
    Check, FailedCheckTest,
    ::testing::Values(FailureCase{"ServiceGoneToolInstalled", true, Spoil::ServiceGone, 6},
                      FailureCase{"ServiceGoneNoTool", false, Spoil::ServiceGone, 7},
                      FailureCase{"ErrorStatus", false, Spoil::ErrorStatus, 7},
                      FailureCase{"MalformedDocument", true, Spoil::MalformedDocument, 6},
                      FailureCase{"UnreadableInstall", true, Spoil::UnreadableInstall, 6},
                      FailureCase{"UnreadableInstallNoTool", false, Spoil::UnreadableInstall, 7},
                      FailureCase{"NoInstallDir", false, Spoil::NoInstallDir, 7},
                      FailureCase{"ManifestMissing", true, Spoil::ManifestMissing, 6},
                      FailureCase{"ManifestUnreachable", true, Spoil::ManifestUnreachable, 6},
                      FailureCase{"SerialUnreadable", true, Spoil::SerialUnreadable, 6},
                      FailureCase{"KeysUnreadable", true, Spoil::KeysUnreadable, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// The service comes back while the error page is shown: the next tick of the poll returns to
// page 2, whose check then goes on. A failing poll leaves no trace.
class PollTest : public CheckTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PollTest, ReturnsOnceTheServiceAnswers) {
    const bool toolInstalled = GetParam();
    Install({toolInstalled ? "3.2" : "", "1207", "6.0"});
    Publish({toolInstalled ? "3.2" : "", "1207", "6.0"});
    const std::uint16_t port = service->port();
    service.reset();
    OpenAndStart();
    const int errorPage = toolInstalled ? 6 : 7;
    ASSERT_TRUE(WaitForPage(errorPage));
    wxTimer& poll =
        toolInstalled ? frame->page6->check_Network_timer : frame->page7->check_Network_timer;
    poll.Start(100);

    testing::internal::CaptureStdout();
    WaitFor([] { return false; }, 700ms);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ShownPage(frame), errorPage);

    StartService(port);
    // The poll does not wait for the body.
    Fault stall(FaultKind::StallBody);
    stall.delay = 60s;
    stall.times = 1;
    service->AddFault(kVersionPath, stall);
    EXPECT_TRUE(WaitForPage(2, 3s)) << "shown: " << ShownPage(frame);
    EXPECT_FALSE(poll.IsRunning());
    EXPECT_TRUE(WaitForPage(5)) << "shown: " << ShownPage(frame);
}

INSTANTIATE_TEST_SUITE_P(Check, PollTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "FromPage6" : "FromPage7");
});

// While the check waits on a service that does not answer, the window goes on serving what is
// not input: posted calls run, the gauge's timer ticks and the gauge repaints.
TEST_F(CheckTest, TheWindowIsServedWhileTheCheckWaits) {
    Fault stall(FaultKind::StallHeaders);
    stall.delay = 60s;
    service->AddFault(kVersionPath, stall);
    OpenAndStart();
    Page2* const page = frame->page2;
    ASSERT_TRUE(WaitFor([page] { return page->CheckWaiting(); }));
    int paints = 0;
    page->checking_gauge->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });

    const auto link = WindowLink::For(frame);
    bool ran = false;
    bool ranWhileWaiting = false;
    std::thread([link, &ran, &ranWhileWaiting, page] {
        link->Post([&ran, &ranWhileWaiting, page] {
            ran = true;
            ranWhileWaiting = page->CheckWaiting();
        });
    }).join();
    ASSERT_TRUE(WaitFor([&ran] { return ran; }));
    EXPECT_TRUE(ranWhileWaiting) << "the posted call waited for the check";
    const std::int64_t before = page->checking_gauge->GetValue();
    EXPECT_TRUE(WaitFor([&] { return page->checking_gauge->GetValue() != before && paints >= 2; }))
        << "gauge at " << page->checking_gauge->GetValue() << ", " << paints << " paints";
    EXPECT_TRUE(page->CheckWaiting());
    EXPECT_EQ(ShownPage(frame), 2);

    service.reset();
    EXPECT_TRUE(WaitForPage(7)) << "shown: " << ShownPage(frame);
    EXPECT_FALSE(page->CheckWaiting());
    EXPECT_TRUE(frame->IsEnabled());
}

namespace {

// A small window beside the main one, made once the check waits and so not kept from input:
// a click on it arrives after every input sent before it, ignored or not.
class InputMarker {
  public:
    InputMarker()
        : m_frame(new wxFrame(nullptr, wxID_ANY, "marker", wxPoint(0, 0), wxSize(80, 80))) {
        auto* panel = new wxPanel(m_frame);
        panel->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
            m_clicked = true;
            event.Skip();
        });
        m_frame->Show();
        m_panel = panel;
    }
    ~InputMarker() { m_frame->Destroy(); }

    // Clicks the marker and waits until the click has arrived.
    bool Click(wxUIActionSimulator& input) {
        if (!WaitFor([this] { return m_panel->IsShownOnScreen(); })) {
            return false;
        }
        m_clicked = false;
        input.MouseMove(m_panel->GetScreenRect().GetPosition() + wxPoint(40, 40));
        input.MouseClick();
        return WaitFor([this] { return m_clicked; });
    }

  private:
    wxFrame* m_frame;
    wxWindow* m_panel = nullptr;
    bool m_clicked = false;
};

}  // namespace

// Input that comes while the check waits is dropped, not kept for later: a click on CANCEL
// and Enter and Space on it, sent through the window system, neither close the window nor
// reach the button, during the wait or after it.
TEST_F(CheckTest, InputWhileTheCheckWaitsIsIgnored) {
    Fault stall(FaultKind::StallHeaders);
    stall.delay = 60s;
    service->AddFault(kVersionPath, stall);
    OpenAndStart();
    FlatButton* const cancel = frame->page2->cancel;
    ASSERT_TRUE(
        WaitFor([this] { return frame->IsShownOnScreen() && frame->page2->CheckWaiting(); }));
    int reached = 0;
    const auto count = [&reached](wxEvent& event) {
        ++reached;
        event.Skip();
    };
    cancel->Bind(wxEVT_LEFT_DOWN, count);
    cancel->Bind(wxEVT_LEFT_UP, count);
    cancel->Bind(wxEVT_KEY_DOWN, count);
    cancel->Bind(wxEVT_KEY_UP, count);
    InputMarker marker;
    wxUIActionSimulator input;
    input.MouseMove(cancel->GetScreenRect().GetPosition() + cancel->GetSize() / 2);
    input.MouseClick();
    for (const int key : {WXK_RETURN, WXK_SPACE}) {
        input.KeyDown(key);
        input.KeyUp(key);
    }
    ASSERT_TRUE(marker.Click(input));
    ASSERT_TRUE(FrameExists()) << "CANCEL was clicked during the check";
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(ShownPage(frame), 2);
    EXPECT_TRUE(frame->page2->CheckWaiting());

    service.reset();
    ASSERT_TRUE(WaitForPage(7));
    ASSERT_TRUE(marker.Click(input));
    EXPECT_TRUE(FrameExists());
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(ShownPage(frame), 7);
}

// The window may close while the check waits (the system closes it, or the launcher started
// from page 6 does): the answer that comes later is dropped.
TEST_F(CheckTest, AWindowClosedWhileTheCheckWaitsIsLeftAlone) {
    Fault stall(FaultKind::StallHeaders);
    stall.delay = 60s;
    service->AddFault(kVersionPath, stall);
    OpenAndStart();
    ASSERT_TRUE(WaitFor([this] { return frame->page2->CheckWaiting(); }));
    frame->Close(true);
    ASSERT_TRUE(WaitFor([this] { return !FrameExists(); }));
    testing::internal::CaptureStdout();
    // The request fails at once; give its answer time to come to a window that has gone.
    service.reset();
    WaitFor([] { return false; }, 500ms);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the check went on without its window";
}

namespace {

// Counts the ticks of a timer as they come to its page, before the page handles them.
class TickCounter : public wxEventFilter {
  public:
    explicit TickCounter(const wxTimer& timer) : m_timer(timer) { wxEvtHandler::AddFilter(this); }
    ~TickCounter() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_TIMER &&
            &static_cast<wxTimerEvent&>(event).GetTimer() == &m_timer) {
            ++ticks;
        }
        return Event_Skip;
    }

    int ticks = 0;

  private:
    const wxTimer& m_timer;
};

}  // namespace

// A poll tick that comes while the last poll still waits for the service asks nothing, and
// the window stays served; once the service answers, the one poll shows the return page.
TEST_P(PollTest, TicksWhileAPollWaitsAreDropped) {
    const bool toolInstalled = GetParam();
    Install({toolInstalled ? "3.2" : "", "1207", "6.0"});
    Publish({toolInstalled ? "3.2" : "", "1207", "6.0"});
    const std::uint16_t port = service->port();
    service.reset();
    OpenAndStart();
    const int errorPage = toolInstalled ? 6 : 7;
    ASSERT_TRUE(WaitForPage(errorPage));
    wxTimer& poll =
        toolInstalled ? frame->page6->check_Network_timer : frame->page7->check_Network_timer;
    const NetworkPoll& polling =
        toolInstalled ? frame->page6->network_poll : frame->page7->network_poll;

    StartService(port);
    Fault stall(FaultKind::StallHeaders);
    stall.delay = 60s;
    service->AddFault(kVersionPath, stall);
    const auto versionRequests = [this] {
        const auto requests = service->Requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const ReceivedRequest& r) { return r.target == kVersionPath; });
    };
    {
        TickCounter counter(poll);
        poll.Start(20);
        ASSERT_TRUE(WaitFor([&] { return versionRequests() == 1 && polling.Waiting(); }));
        const int first = counter.ticks;
        ASSERT_TRUE(WaitFor([&] { return counter.ticks >= first + 5; }));
        poll.Stop();
        ProcessEvents();
    }
    EXPECT_EQ(versionRequests(), 1) << "polls overlapped";
    EXPECT_TRUE(polling.Waiting());
    EXPECT_EQ(ShownPage(frame), errorPage);

    // The stalled poll answers; the return page follows.
    service->ClearFaults();
    service.reset();
    StartService(port);
    ASSERT_TRUE(WaitFor([&] { return !polling.Waiting(); }));
    EXPECT_EQ(ShownPage(frame), errorPage) << "a failed poll went on";
    // The keyboard works on the page as before the poll.
    wxWindow* const tryAgain = toolInstalled ? frame->page6->tryAgain : frame->page7->tryAgain;
    EXPECT_EQ(wxWindow::FindFocus(), tryAgain);
    poll.Start(20);
    EXPECT_TRUE(WaitForPage(2, 3s)) << "shown: " << ShownPage(frame);
}

// An answer that comes once its page has been left changes nothing: neither the check's, whose
// failure would show the error page, nor the poll's, whose success would show the return page
// (2).
TEST_F(CheckTest, AnAnswerForAPageAlreadyLeftChangesNothing) {
    Install({"", "1207", "6.0"});
    Publish({"", "1207", "6.0"});
    Fault stall(FaultKind::StallHeaders);
    stall.delay = 60s;
    stall.times = 1;
    service->AddFault(kVersionPath, stall);
    OpenAndStart();
    ASSERT_TRUE(WaitFor([this] { return frame->page2->CheckWaiting(); }));
    frame->ShowPage(1);
    testing::internal::CaptureStdout();
    const std::uint16_t port = service->port();
    service.reset();
    ASSERT_TRUE(WaitFor([this] { return !frame->page2->CheckWaiting(); }));
    ProcessEvents();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ShownPage(frame), 1);

    // The poll's answer, a success, can only come once the UI thread is back in its loop.
    StartService(port);
    frame->ShowPage(7);
    frame->page7->network_poll.Tick();
    ASSERT_TRUE(frame->page7->network_poll.Waiting());
    frame->ShowPage(3);
    ASSERT_TRUE(WaitFor([this] { return !frame->page7->network_poll.Waiting(); }, 30s));
    ProcessEvents();
    EXPECT_EQ(ShownPage(frame), 3);
}
