// The keyboard's place shows: the focused button of every page carries a solid ring that
// stands apart from the button's face and from what lies around the button, and the ring
// follows the focus when Tab moves it.
#include <wx/window.h>

#include <string>

#include "colour_contrast.h"
#include "gui_fixture.h"
#include "page1.h"
#include "page2.h"
#include "page3.h"
#include "page5.h"
#include "page6.h"
#include "page7.h"
#include "window_snapshot.h"

namespace {

wxColour PixelAt(const wxImage& image, wxPoint at) {
    return wxColour(image.GetRed(at.x, at.y), image.GetGreen(at.x, at.y),
                    image.GetBlue(at.x, at.y));
}

// The button's client area in the frame's client coordinates, where Snapshot starts.
wxRect ClientRectIn(MyFrame* frame, FlatButton* button) {
    return wxRect(frame->ScreenToClient(button->ClientToScreen(wxPoint(0, 0))),
                  button->GetClientSize());
}

// Along the middle of the top and of the left edge: the pixel just outside the client area,
// the ring's outer and inner pixel, and the face beyond the ring.
void ExpectRing(const wxImage& shown, const wxRect& area, const std::string& where) {
    const struct {
        const char* edge;
        wxPoint start, inward;
    } edges[] = {{"top", {area.x + area.width / 2, area.y}, {0, 1}},
                 {"left", {area.x, area.y + area.height / 2}, {1, 0}}};
    for (const auto& e : edges) {
        const std::string at = where + ", " + e.edge + " edge";
        const wxColour outside = PixelAt(shown, e.start - e.inward);
        const wxColour outer = PixelAt(shown, e.start);
        const wxColour inner = PixelAt(shown, e.start + e.inward);
        const wxColour face = PixelAt(shown, e.start + e.inward * 3);
        // Wine's screen device context leaves the page's picture out of what it reads back.
        if (!BuiltForWindows()) {
            EXPECT_GE(ContrastRatio(outer, outside), 3.0) << at << ": ring against the outside";
        }
        EXPECT_GE(ContrastRatio(inner, face), 3.0) << at << ": ring against the face";
        EXPECT_GE(ContrastRatio(outer, inner), 3.0) << at << ": the ring's two halves";
    }
}

// Just inside the top edge's middle lies the face, with no ring between.
void ExpectNoRing(const wxImage& shown, const wxRect& area, const std::string& where) {
    const wxPoint inner(area.x + area.width / 2, area.y + 1);
    EXPECT_LT(ContrastRatio(PixelAt(shown, inner), PixelAt(shown, inner + wxPoint(0, 2))), 1.5)
        << where;
}

class FocusRingTest : public GuiTest {};

TEST_F(FocusRingTest, TheFocusedButtonOfEveryPageCarriesARing) {
    OpenFrame();
    frame->current_UpdateToolVersion = "1.2";
    const struct {
        int page;
        FlatButton* (*first)(MyFrame*);
    } cases[] = {
        {1, [](MyFrame* f) { return f->page1->start; }},
        {2, [](MyFrame* f) { return f->page2->cancel; }},
        {3, [](MyFrame* f) { return f->page3->update; }},
        {5, [](MyFrame* f) { return f->page5->next; }},
        {6, [](MyFrame* f) { return f->page6->tryAgain; }},
        {7, [](MyFrame* f) { return f->page7->tryAgain; }},
    };
    for (const auto& c : cases) {
        const std::string where = "page " + std::to_string(c.page);
        frame->ShowPage(c.page);
        frame->page2->checking_timer.Stop();
        frame->page2->wait_timer.Stop();
        FlatButton* button = c.first(frame);
        ASSERT_TRUE(WaitFor([button] { return wxWindow::FindFocus() == button; })) << where;
        ExpectRing(Snapshot(frame), ClientRectIn(frame, button), where);
    }
}

TEST_F(FocusRingTest, TheRingFollowsTheFocusOnTab) {
    OpenFrame();
    frame->current_UpdateToolVersion = "1.2";
    frame->ShowPage(6);
    FlatButton* tryAgain = frame->page6->tryAgain;
    FlatButton* next = frame->page6->continueBtn;
    ASSERT_TRUE(WaitFor([tryAgain] { return wxWindow::FindFocus() == tryAgain; }));
    wxImage shown = Snapshot(frame);
    ExpectRing(shown, ClientRectIn(frame, tryAgain), "before Tab, TRY AGAIN");
    ExpectNoRing(shown, ClientRectIn(frame, next), "before Tab, CONTINUE");

    tryAgain->Navigate(wxNavigationKeyEvent::IsForward);
    ASSERT_TRUE(WaitFor([next] { return wxWindow::FindFocus() == next; }));
    shown = Snapshot(frame);
    ExpectNoRing(shown, ClientRectIn(frame, tryAgain), "after Tab, TRY AGAIN");
    ExpectRing(shown, ClientRectIn(frame, next), "after Tab, CONTINUE");
}

}  // namespace
