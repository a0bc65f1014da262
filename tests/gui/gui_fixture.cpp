/*
 * Gives each GUI test its own folders and a real window, and lets the test drive that window from
 * its own thread. SetUp redirects HOME and the current directory before OpenFrame builds the
 * frame; TearDown destroys the frame before it puts them back. Waiting goes through ProcessEvents:
 * WaitFor repeats it until a condition holds, and TearDown relies on this because a destroyed
 * frame is deleted only in idle processing. One message-box hook serves the whole process, so its
 * recorded texts carry over from test to test until TakeMessageBoxes empties them.
 */
#include "gui_fixture.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "page1.h"
#include "page2.h"
#include "page3.h"
#include "page4.h"
#include "page5.h"
#include "page6.h"
#include "page7.h"

#include <cstdlib>
#include <thread>
#include <utility>

#include "environment_variable.h"
#include "time_scale.h"

namespace fs = std::filesystem;

namespace {

class MessageBoxAnswer : public wxModalDialogHook {
  public:
    std::vector<std::string> shown;

  protected:
    // Any result other than wxID_NONE keeps the dialog off the screen and becomes what ShowModal
    // returns.
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            shown.push_back(box->GetMessage().utf8_string());
        } else {
            shown.push_back("(a dialog that is not a message box)");
        }
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

MessageBoxAnswer& Answer() {
    static MessageBoxAnswer answer;
    return answer;
}

}  // namespace

void AnswerMessageBoxes() {
    Answer().Register();
}

std::vector<std::string> TakeMessageBoxes() {
    return std::exchange(Answer().shown, {});
}

void ProcessEvents() {
    wxYield();
    if (BuiltForWindows()) {
        // wxYield only peeks at the Windows message queue; timer messages come to a thread
        // that takes messages out of it.
        wxEventLoop loop;
        wxEventLoopActivator active(&loop);
        // With a timeout of 0 the call returns -1 once the queue is empty and 0 when the loop is
        // asked to quit, so either one ends the draining.
        while (loop.DispatchTimeout(0) > 0) {
        }
    }
    // Deletes the windows closed meanwhile, as the event loop does when it goes idle.
    wxTheApp->ProcessIdle();
}

void ShowStill(MyFrame* frame, int page) {
    if (page == 4) {
        // ShowPage(4) would start a download, so page 5 is shown instead and the two are swapped
        // by hand.
        frame->ShowPage(5);
        frame->page5->Hide();
        frame->page4->Show();
        frame->page4->ResetGaugeProgress(100);
        frame->page4->SetGaugeProgress(62);
    } else {
        frame->ShowPage(page);
    }
    // The timers stop before ProcessEvents below, or a tick could move the gauge or change the
    // page.
    frame->page2->checking_timer.Stop();
    frame->page2->wait_timer.Stop();
    frame->page6->check_Network_timer.Stop();
    frame->page7->check_Network_timer.Stop();
    if (page == 2) {
        frame->page2->checking_gauge->SetValue(400);
    }
    ProcessEvents();
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + Scaled(timeout);
    // The condition is tested before the clock, so one that already holds succeeds without running
    // any events.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::array<wxWindow*, 7> Pages(MyFrame* frame) {
    return {frame->page1, frame->page2, frame->page3, frame->page4,
            frame->page5, frame->page6, frame->page7};
}

int ShownPage(MyFrame* frame) {
    int shown = 0;
    const auto pages = Pages(frame);
    for (int i = 0; i < 7; ++i) {
        if (pages[i]->IsShown()) {
            if (shown != 0) {
                return 0;
            }
            shown = i + 1;
        }
    }
    return shown;
}

void ClickButton(wxWindow* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    // The handlers run inside this call, so a test can check their effect on its next line.
    button->ProcessWindowEvent(click);
}

bool BuiltForWindows() {
    return fs::path::preferred_separator == '\\';
}

fs::path GuiTest::InstallDir() const {
    return BuiltForWindows() ? fs::path("C:\\Teval\\nV420Updater")
                             : Home() / "Teval" / "nV420Updater";
}

void GuiTest::SetUp() {
    if (BuiltForWindows()) {
        fs::remove_all(InstallDir().parent_path());
    }
    if (const char* home = std::getenv("HOME")) {
        m_oldHome = home;
    }
    SetEnv("HOME", m_home.path().u8string());
    m_oldCwd = fs::current_path();
    fs::current_path(m_cwd.path());
    // A copy: Windows makes symbolic links only with a privilege.
    fs::copy(UPDATER_IMG_DIR, m_cwd.path() / "img", fs::copy_options::recursive);
}

void GuiTest::TearDown() {
    // The reference is null when the test has already closed its window, and then there is nothing
    // to wait for.
    if (wxFrame* open = m_frameRef.get()) {
        open->Destroy();
        EXPECT_TRUE(WaitFor([this] { return !FrameExists(); }));
    }
    fs::current_path(m_oldCwd);
    if (BuiltForWindows()) {
        std::error_code ignored;
        fs::remove_all(InstallDir().parent_path(), ignored);
    }
    // An empty optional means HOME was not set at all, which is restored by unsetting it rather
    // than by setting it to "".
    if (m_oldHome) {
        SetEnv("HOME", *m_oldHome);
    } else {
        UnsetEnv("HOME");
    }
}

MyFrame* GuiTest::OpenFrame() {
    frame = new MyFrame();
    // After Destroy the plain pointer dangles while this reference turns null. It follows only the
    // latest window, so a test that opens several must see each one gone before the next.
    m_frameRef = frame;
    frame->Show(true);
    ProcessEvents();
    return frame;
}
