// NEXT on page 5 and CONTINUE on page 6 start the launcher from the real window; the forced
// close it posts closes the window once, however often it comes.
#include <thread>

#include "gui_fixture.h"
#include "page5.h"
#include "page6.h"
#include "update_tool_launch.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class LaunchButtonsTest : public GuiTest {};

TEST_F(LaunchButtonsTest, EachClickStartsItsOwnLauncherAndTheWindowStays) {
    // The bundle is unsigned: no check of ours accepts it (a build without a check rejects
    // everything; the demo's wants its signature), so it is never started.
    OpenFrame();
    fs::create_directories(InstallDir() / "Coordinator Upgrade 100.app");
    frame->current_UpdateToolVersion = "100";

    frame->ShowPage(5);
    ClickButton(frame->page5->next);
    const auto first = frame->page5->close_window_thread;
    ASSERT_TRUE(first);
    ClickButton(frame->page5->next);
    EXPECT_NE(frame->page5->close_window_thread, first) << "each click replaces the launcher";

    frame->ShowPage(6);
    ClickButton(frame->page6->continueBtn);
    EXPECT_TRUE(frame->page6->close_window_thread);
    EXPECT_TRUE(frame->page6->check_Network_timer.IsRunning()) << "CONTINUE stops no poll";

    // A launcher that found nothing it may start has no close to post.
    ProcessEvents();
    std::this_thread::sleep_for(200ms);
    ProcessEvents();
    EXPECT_TRUE(FrameExists());
    EXPECT_TRUE(frame->page6->IsShown());
}

TEST_F(LaunchButtonsTest, TwoForcedClosesCloseTheWindowOnce) {
    OpenFrame();
    const auto closeOf = ForcedCloseOf(frame);
    int closeEvents = 0;
    frame->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        ++closeEvents;
        event.Skip();
    });
    std::thread first(closeOf);
    std::thread second(closeOf);
    first.join();
    second.join();
    ASSERT_TRUE(WaitFor([this] { return !FrameExists(); }));
    EXPECT_EQ(closeEvents, 1);
    // One more, long after the window has gone, is dropped.
    std::thread(closeOf).join();
    ProcessEvents();
}

}  // namespace
