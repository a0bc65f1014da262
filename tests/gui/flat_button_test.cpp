// The owner-drawn button answers the keyboard and the mouse as a native button does.
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <cstring>
#include <vector>

#include "flat_button.h"
#include "gui_fixture.h"
#include "page1.h"
#include "page2.h"
#include "window_snapshot.h"

namespace {

// Each value stands for one event, with press and release kept apart so that a case can leave one
// out, repeat it or put another key's event in between.
enum class Input {
    SpaceDown,
    SpaceRepeat,  // a key-down that the key's auto-repeat sends while it is held
    SpaceUp,
    EnterDown,
    EnterRepeat,
    EnterUp,
    NumpadEnterDown,
    NumpadEnterUp,
    LetterDown,
    PressInside,
    ReleaseInside,
    ReleaseOutside
};

// Hands a made-up event straight to the button's handlers, so neither the real focus nor the real
// pointer matters. The handlers have run by the time this returns, which lets a caller check the
// button's state directly afterwards.
void Send(FlatButton* button, Input input) {
    const auto key = [button](wxEventType type, int code, bool repeat = false) {
        wxKeyEvent event(type);
        event.m_keyCode = code;
        event.m_isRepeat = repeat;
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    };
    const auto mouse = [button](wxEventType type, wxPoint at) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    };
    // The middle of the current client area, so the point lies on the button at whatever size it
    // has: 80 by 30 gives (40, 15).
    const wxPoint inside(button->GetClientSize().x / 2, button->GetClientSize().y / 2);
    switch (input) {
        case Input::SpaceDown:
            return key(wxEVT_KEY_DOWN, WXK_SPACE);
        case Input::SpaceRepeat:
            return key(wxEVT_KEY_DOWN, WXK_SPACE, true);
        case Input::SpaceUp:
            return key(wxEVT_KEY_UP, WXK_SPACE);
        case Input::EnterDown:
            return key(wxEVT_KEY_DOWN, WXK_RETURN);
        case Input::EnterRepeat:
            return key(wxEVT_KEY_DOWN, WXK_RETURN, true);
        case Input::EnterUp:
            return key(wxEVT_KEY_UP, WXK_RETURN);
        case Input::NumpadEnterDown:
            return key(wxEVT_KEY_DOWN, WXK_NUMPAD_ENTER);
        case Input::NumpadEnterUp:
            return key(wxEVT_KEY_UP, WXK_NUMPAD_ENTER);
        case Input::LetterDown:
            return key(wxEVT_KEY_DOWN, 'A');
        case Input::PressInside:
            return mouse(wxEVT_LEFT_DOWN, inside);
        case Input::ReleaseInside:
            return mouse(wxEVT_LEFT_UP, inside);
        case Input::ReleaseOutside:
            // Client coordinates start at (0, 0) in the top left corner, so a negative point is
            // off the button whatever its size.
            return mouse(wxEVT_LEFT_UP, wxPoint(-20, -20));
    }
}

// The clicks are the total after the last input, while the pressed state is the one expected right
// after the first. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
struct ButtonCase {
    const char* name;
    std::vector<Input> inputs;
    int clicks;
    bool pressedAfterFirstInput;
};

// Test names stay readable in CTest's listing.
void PrintTo(const ButtonCase& c, std::ostream* out) {
    *out << c.name;
}

class FlatButtonTest : public GuiTest, public testing::WithParamInterface<ButtonCase> {};

// Plays the inputs of one case in order and counts the button events that reach the parent. For
// held_enter_clicks_once, the first of five inputs must leave the button pressed, and all five
// together must give one click.
TEST_P(FlatButtonTest, ClicksLikeANativeButton) {
    const ButtonCase& c = GetParam();
    auto* window = new wxFrame(nullptr, wxID_ANY, "buttons");
    auto* button = new FlatButton(window, wxID_ANY, "  OK  ", wxBORDER_NONE);
    window->Show();
    button->SetFocus();
    ProcessEvents();
    int clicks = 0;
    // A button event is a command event and travels up to the parent, so the frame can count it;
    // the id keeps other buttons out. The handler refers to a local variable, so the window has to
    // go before the test returns.
    window->Bind(
        wxEVT_BUTTON, [&clicks](wxCommandEvent&) { ++clicks; }, button->GetId());
    for (std::size_t i = 0; i < c.inputs.size(); ++i) {
        Send(button, c.inputs[i]);
        // Later states differ from case to case, so only the first is compared here; the end
        // state, released, is common to all cases and checked after the loop.
        if (i == 0) {
            EXPECT_EQ(button->IsPressed(), c.pressedAfterFirstInput);
        }
    }
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_FALSE(button->IsPressed());
    window->Destroy();
    ProcessEvents();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlatButtonTest,
    testing::Values(
        ButtonCase{"space_clicks_on_release", {Input::SpaceDown, Input::SpaceUp}, 1, true},
        ButtonCase{"space_up_alone_does_nothing", {Input::SpaceUp}, 0, false},
        ButtonCase{"enter_clicks_on_release", {Input::EnterDown, Input::EnterUp}, 1, true},
        ButtonCase{"enter_up_alone_does_nothing", {Input::EnterUp}, 0, false},
        ButtonCase{"numpad_enter_clicks_on_release",
                   {Input::NumpadEnterDown, Input::NumpadEnterUp},
                   1,
                   true},
        ButtonCase{"held_enter_clicks_once",
                   {Input::EnterDown, Input::EnterRepeat, Input::EnterRepeat, Input::EnterRepeat,
                    Input::EnterUp},
                   1,
                   true},
        ButtonCase{"held_space_clicks_once",
                   {Input::SpaceDown, Input::SpaceRepeat, Input::SpaceRepeat, Input::SpaceUp},
                   1,
                   true},
        ButtonCase{"repeats_not_marked_as_such_click_once",
                   {Input::EnterDown, Input::EnterDown, Input::EnterDown, Input::EnterUp},
                   1,
                   true},
        ButtonCase{"only_the_key_that_went_down_clicks",
                   {Input::SpaceDown, Input::EnterUp, Input::SpaceUp},
                   1,
                   true},
        ButtonCase{"other_keys_do_nothing", {Input::LetterDown}, 0, false},
        ButtonCase{"mouse_click", {Input::PressInside, Input::ReleaseInside}, 1, true},
        ButtonCase{
            "released_off_the_button", {Input::PressInside, Input::ReleaseOutside}, 0, true}),
    [](const testing::TestParamInfo<ButtonCase>& info) { return info.param.name; });

// Keys go to whichever window has the focus at that moment, as the keyboard's would.
void SendToFocus(Input input) {
    // The cast gives null both when nothing has the focus and when another kind of window has it;
    // the input is then dropped.
    auto* button = dynamic_cast<FlatButton*>(wxWindow::FindFocus());
    if (button) {
        Send(button, input);
    }
    // Lets a page change or focus move set off by this input take effect before the next input
    // looks up the focus.
    ProcessEvents();
}

TEST_F(GuiTest, AKeyHeldOnStartShowsTheCheckingPageAndClicksNothingThere) {
    const struct {
        const char* what;
        Input down, repeat, up;
    } cases[] = {
        {"Enter", Input::EnterDown, Input::EnterRepeat, Input::EnterUp},
        {"Space", Input::SpaceDown, Input::SpaceRepeat, Input::SpaceUp},
    };
    // Each round opens its own frame, because the round before ends with CANCEL closing it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenFrame();
        frame->page1->start->SetFocus();
        ProcessEvents();
        ASSERT_EQ(wxWindow::FindFocus(), frame->page1->start);
        SendToFocus(c.down);
        for (int i = 0; i < 5; ++i) {
            SendToFocus(c.repeat);
        }
        SendToFocus(c.up);
        // A stray click on CANCEL would have closed the frame, so its existence is checked before
        // the pointer is used below.
        ASSERT_TRUE(FrameExists());
        EXPECT_EQ(ShownPage(frame), 2);
        EXPECT_EQ(wxWindow::FindFocus(), frame->page2->cancel) << "the focus moved on";
        // Held again on CANCEL, the next press of the key does click it.
        SendToFocus(c.down);
        SendToFocus(c.up);
        EXPECT_TRUE(WaitFor([this] { return !FrameExists(); }));
    }
}

TEST_F(GuiTest, EnterHeldOnStartThroughTheXServerLeavesTheWindowOnPage2) {
    OpenFrame();
    // Simulated keys go through the window system to whatever holds the keyboard focus there, so
    // the frame must be on screen and START focused before the first one is sent.
    ASSERT_TRUE(WaitFor([this] { return frame->IsShownOnScreen(); }));
    frame->page1->start->SetFocus();
    ASSERT_TRUE(WaitFor([this] { return wxWindow::FindFocus() == frame->page1->start; }));
    int downs = 0;
    // Counts arrivals ahead of the button's own handling; without Skip the button would never see
    // the key.
    frame->page1->start->Bind(wxEVT_KEY_DOWN, [&downs](wxKeyEvent& event) {
        ++downs;
        event.Skip();
    });
    // Real key events: a press, five more presses of the held key as its auto-repeat sends
    // them, then the release.
    wxUIActionSimulator keyboard;
    for (int i = 0; i < 6; ++i) {
        keyboard.KeyDown(WXK_RETURN);
    }
    // All six key-downs must have arrived, or the check that page 1 is still shown could pass too
    // early.
    ASSERT_TRUE(WaitFor([&downs] { return downs == 6; }));
    EXPECT_EQ(ShownPage(frame), 1) << "nothing is clicked while the key is held";
    keyboard.KeyUp(WXK_RETURN);
    // Either outcome ends the wait. The frame's existence is tested first, so ShownPage is not
    // called on a closed one.
    ASSERT_TRUE(WaitFor([this] { return !FrameExists() || ShownPage(frame) == 2; }));
    // Whatever else the held key would do has arrived by the time a later key has.
    bool shiftSeen = false;
    frame->page2->cancel->Bind(wxEVT_KEY_UP, [&shiftSeen](wxKeyEvent& event) {
        shiftSeen = shiftSeen || event.GetKeyCode() == WXK_SHIFT;
        event.Skip();
    });
    keyboard.KeyDown(WXK_SHIFT);
    keyboard.KeyUp(WXK_SHIFT);
    WaitFor([&] { return !FrameExists() || shiftSeen; });
    ASSERT_TRUE(FrameExists());
    EXPECT_EQ(ShownPage(frame), 2);
    EXPECT_EQ(wxWindow::FindFocus(), frame->page2->cancel);
}

// No events are processed between the release and the check, so page 2 must be shown by the time
// the key-up handler returns.
TEST_F(GuiTest, SpaceOnStartShowsTheCheckingPage) {
    OpenFrame();
    FlatButton* start = frame->page1->start;
    Send(start, Input::SpaceDown);
    Send(start, Input::SpaceUp);
    EXPECT_TRUE(frame->page2->IsShown());
}

TEST_F(GuiTest, PressedButtonLooksDifferent) {
    OpenFrame();
    FlatButton* start = frame->page1->start;
    // GetPosition is relative to the button's parent, so this cuts out the right part only while
    // that parent starts at the frame's client origin.
    const wxRect area(start->GetPosition(), start->GetSize());
    const wxImage up = Snapshot(frame).GetSubImage(area);
    Send(start, Input::SpaceDown);
    const wxImage down = Snapshot(frame).GetSubImage(area);
    Send(start, Input::SpaceUp);
    // The comparison below reads the same number of bytes from both pictures, so their pixel
    // counts must match. wxImage keeps three bytes per pixel: 100 by 40 pixels make 12000 bytes.
    ASSERT_EQ(up.GetWidth() * up.GetHeight(), down.GetWidth() * down.GetHeight());
    EXPECT_NE(0, std::memcmp(up.GetData(), down.GetData(), up.GetWidth() * up.GetHeight() * 3));
}

TEST_F(GuiTest, ButtonsAreAsWideAsTheirLabelWithItsSpaces) {
    OpenFrame();
    FlatButton* start = frame->page1->start;
    // Measured before the label is replaced, while it still has its padding spaces; the bare word
    // must then come out strictly narrower.
    const int spaced = start->GetBestSize().x;
    start->SetLabel("START");
    EXPECT_LT(start->GetBestSize().x, spaced);
    EXPECT_TRUE(start->AcceptsFocus());
}

}  // namespace
