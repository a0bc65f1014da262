// High contrast when the system asks for it: the system's colours on every control and no
// picture behind the pages, taken up while the window runs; and, where the system's own
// high-contrast colours are in force (GTK_THEME=HighContrast), every text standing apart from
// what lies behind it on the screen.
#include <wx/settings.h>

#include <string>

#include "colour_contrast.h"
#include "contrast_setting.h"
#include "gui_fixture.h"
#include "page1.h"
#include "page2.h"
#include "page3.h"
#include "page4.h"
#include "page5.h"
#include "page6.h"
#include "page7.h"
#include "system_contrast.h"
#include "window_snapshot.h"

namespace {

wxColour PixelAt(const wxImage& image, wxPoint at) {
    return wxColour(image.GetRed(at.x, at.y), image.GetGreen(at.x, at.y),
                    image.GetBlue(at.x, at.y));
}

wxColour System(wxSystemColour which) {
    return wxSystemSettings::GetColour(which);
}

class HighContrastTest : public GuiTest {};

TEST_F(HighContrastTest, TheSystemsColoursComeAndGoWithItsSetting) {
    OpenFrame();
    bool asked = true;
    frame->pageLook.SetQuery([&asked] { return asked; });
    SendContrastSettingChange(frame);
    ASSERT_TRUE(frame->pageLook.HighContrast());
    const struct {
        wxWindow* control;
        wxSystemColour face, text;
    } cases[] = {
        {frame->page1->start, wxSYS_COLOUR_HIGHLIGHT, wxSYS_COLOUR_HIGHLIGHTTEXT},
        {frame->page3->update, wxSYS_COLOUR_HIGHLIGHT, wxSYS_COLOUR_HIGHLIGHTTEXT},
        {frame->page2->cancel, wxSYS_COLOUR_BTNFACE, wxSYS_COLOUR_BTNTEXT},
        {frame->page4->cancel, wxSYS_COLOUR_BTNFACE, wxSYS_COLOUR_BTNTEXT},
        {frame->page7->tryAgain, wxSYS_COLOUR_HIGHLIGHT, wxSYS_COLOUR_HIGHLIGHTTEXT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.control->GetBackgroundColour(), System(c.face)) << c.control->GetLabel();
        EXPECT_EQ(c.control->GetForegroundColour(), System(c.text)) << c.control->GetLabel();
    }
    EXPECT_EQ(frame->page1->txt1->GetForegroundColour(), System(wxSYS_COLOUR_WINDOWTEXT));
    EXPECT_EQ(frame->page4->gauge->GetBarColour(), System(wxSYS_COLOUR_HIGHLIGHT));
    EXPECT_EQ(frame->page4->gauge->GetBackgroundColour(), System(wxSYS_COLOUR_WINDOW));
    // No picture: the page's corner is the window's background.
    EXPECT_EQ(PixelAt(Snapshot(frame), {3, 3}), System(wxSYS_COLOUR_WINDOW));

    asked = false;
    SendContrastSettingChange(frame);
    EXPECT_FALSE(frame->pageLook.HighContrast());
    EXPECT_EQ(frame->page1->start->GetBackgroundColour(), wxColour(237, 183, 30));
    EXPECT_EQ(frame->page1->txt1->GetForegroundColour(), *wxWHITE);
    EXPECT_NE(PixelAt(Snapshot(frame), {3, 3}), System(wxSYS_COLOUR_WINDOW));
}

// The glyphs' most distinct pixel against the background at the control's corner.
double TextContrast(const wxImage& shown, const wxRect& area) {
    const wxColour background = PixelAt(shown, area.GetTopLeft());
    double best = 1;
    for (int y = area.y; y < area.GetBottom(); ++y) {
        for (int x = area.x; x < area.GetRight(); ++x) {
            best = std::max(best, ContrastRatio(PixelAt(shown, {x, y}), background));
        }
    }
    return best;
}

TEST_F(HighContrastTest, EveryTextStandsApartFromItsBackground) {
    if (!SystemAsksHighContrast()) {
        GTEST_SKIP() << "for a run under the system's high-contrast colours (GTK_THEME)";
    }
    OpenFrame();
    frame->current_UpdateToolVersion = "1.2";
    frame->current_nV420PackageVersion = "0105";
    ASSERT_TRUE(frame->pageLook.HighContrast());
    for (int page = 1; page <= 7; ++page) {
        ShowStill(frame, page);
        const wxImage shown = Snapshot(frame);
        for (wxWindow* control : Pages(frame)[page - 1]->GetChildren()) {
            const bool text = dynamic_cast<TransparentText*>(control) != nullptr;
            const bool button = dynamic_cast<FlatButton*>(control) != nullptr;
            if (!control->IsShown() || (!text && !button)) {
                continue;
            }
            wxRect area(frame->ScreenToClient(control->ClientToScreen(wxPoint(0, 0))),
                        control->GetClientSize());
            // Inside a button's bezel and focus ring.
            if (button) {
                area.Deflate(4);
            }
            EXPECT_GE(TextContrast(shown, area), 4.5)
                << "page " << page << ": " << control->GetLabel();
        }
    }
}

}  // namespace
