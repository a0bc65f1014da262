// The page look and the shared controls: background picture, transparent text, the
// owner-drawn buttons and gauges, page 1's language choice and the fixed gauge positions.
#include <wx/dcmemory.h>
#include <wx/log.h>

#include <functional>
#include <vector>

#include "gui_fixture.h"
#include "page1.h"
#include "page2.h"
#include "page3.h"
#include "page4.h"
#include "window_snapshot.h"

namespace fs = std::filesystem;

namespace {

// Counts log messages that mention `needle`, for as long as it is the active log target.
class CountingLog : public wxLog {
  public:
    // SetActiveTarget returns the target it replaces, which is kept for the destructor to put
    // back.
    explicit CountingLog(wxString needle) : m_needle(std::move(needle)) {
        m_previous = wxLog::SetActiveTarget(this);
    }
    // Puts the earlier target back before this object goes, since wxLog would otherwise keep a
    // pointer to a dead target.
    ~CountingLog() override { wxLog::SetActiveTarget(m_previous); }
    int count = 0;

  protected:
    // Nothing is passed on to the earlier target, so messages are swallowed while this one is
    // active, whether they match or not.
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override {
        if (msg.Contains(m_needle)) {
            ++count;
        }
    }

  private:
    wxString m_needle;
    wxLog* m_previous;
};

// Sends an erase event carrying a memory DC to `page` and returns what it painted there.
wxImage EraseInto(wxWindow* page) {
    // As large as the page's picture area, 615 by 460, so the last pixel is at (614, 459).
    wxBitmap target(615, 460, 24);
    wxMemoryDC dc(target);
    // Red marks what the page leaves unpainted: a pixel still red afterwards was not covered by
    // the handler.
    dc.SetBackground(*wxRED_BRUSH);
    dc.Clear();
    wxEraseEvent erase(page->GetId(), &dc);
    erase.SetEventObject(page);
    page->ProcessWindowEvent(erase);
    // The bitmap is taken out of the DC before it is converted, as it must not be read while still
    // selected there.
    dc.SelectObject(wxNullBitmap);
    return target.ConvertToImage();
}

wxColour PixelAt(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

class PageLookTest : public GuiTest {};

TEST_F(PageLookTest, PaintsThePictureAtTheTopLeft) {
    OpenFrame();
    const wxImage picture(wxString(UPDATER_IMG_DIR) + "/ota_bg.jpg", wxBITMAP_TYPE_JPEG);
    ASSERT_TRUE(picture.IsOk());
    const wxImage painted = EraseInto(frame->page1);
    // Two opposite corners and a point between them: a picture that was shifted or scaled would
    // differ at one of these, as the same coordinates are read from the file.
    for (const wxPoint p : {wxPoint(0, 0), wxPoint(300, 200), wxPoint(614, 459)}) {
        EXPECT_EQ(PixelAt(painted, p.x, p.y), PixelAt(picture, p.x, p.y)) << p.x << "," << p.y;
    }
}

// Runs the same steps twice, first with no background file and then with one that is no JPEG. Each
// case gets a fresh image folder, window and log counter, so the count of 1 holds for one window.
TEST_F(PageLookTest, UnreadablePictureLeavesThePageUsableAndIsReadOnce) {
    struct {
        const char* name;
        bool writeBrokenFile;
    } const cases[] = {{"missing", false}, {"broken", true}};
    for (const auto& c : cases) {
        fs::remove_all(ResourceDir() / "img");
        fs::create_directory(ResourceDir() / "img");
        // The icon is put back so that the background is the one picture taken away or broken
        // here.
        fs::copy_file(fs::path(UPDATER_IMG_DIR) / "icon.png", ResourceDir() / "img" / "icon.png");
        if (c.writeBrokenFile) {
            WriteFile(ResourceDir() / "img" / "ota_bg.jpg", "not a JPEG at all");
        }
        // Made before the window opens, so that a load during its construction is counted too.
        CountingLog log("Failed to load image");
        OpenFrame();
        // Read once for the whole window: every page, also those a language change builds.
        for (int round = 0; round < 2; ++round) {
            for (wxWindow* page : Pages(frame)) {
                const wxImage painted = EraseInto(page);
                // The red from EraseInto shows through where no picture could be drawn.
                EXPECT_EQ(PixelAt(painted, 10, 10), *wxRED) << c.name;
            }
            // The second round erases the pages built by this change. The call after that round
            // builds them once more, and the count below must still be 1.
            frame->ChangeLangUI("German");
        }
        EXPECT_EQ(log.count, 1) << c.name;
        ClickButton(frame->page1->start);
        EXPECT_TRUE(frame->page2->IsShown()) << c.name;
        // The window goes later, from the event loop, so the test waits for that before the next
        // case opens its own.
        frame->Destroy();
        ASSERT_TRUE(WaitFor([this] { return !FrameExists(); }));
    }
}

TEST_F(PageLookTest, TextShowsThePictureAroundItsLetters) {
    OpenFrame();
    const wxImage shown = Snapshot(frame);
    const wxImage picture(wxString(UPDATER_IMG_DIR) + "/ota_bg.jpg", wxBITMAP_TYPE_JPEG);
    const wxRect text = frame->page1->txt1->GetRect();
    // The label starts with two spaces: its left edge is picture, its middle holds white.
    const wxPoint edge(text.x + 2, text.y + text.height / 2);
    // The text's rectangle is used unchanged in both images, since the picture starts at the top
    // left of the window's contents.
    const wxColour expected = PixelAt(picture, edge.x, edge.y);
    const wxColour seen = PixelAt(shown, edge.x, edge.y);
    EXPECT_NEAR(seen.Red(), expected.Red(), 3);
    EXPECT_NEAR(seen.Blue(), expected.Blue(), 3);
    int whiteish = 0;
    for (int x = text.x; x < text.GetRight(); ++x) {
        const wxColour c = PixelAt(shown, x, text.y + text.height / 2);
        // The comparison adds 1 for each pixel on the middle row with all three channels above
        // 230, which counts the letters' strokes.
        whiteish += c.Red() > 230 && c.Green() > 230 && c.Blue() > 230;
    }
    EXPECT_GT(whiteish, 5);
}

TEST_F(PageLookTest, TextTakesTheSizeOfANewLabel) {
    OpenFrame();
    TransparentText* text = frame->page3->installed_version_is;
    const int before = text->GetSize().x;
    text->SetLabel("  Installed version is   1.2 + 0105  and a good deal longer ");
    EXPECT_GT(text->GetSize().x, before);
    // The label has resized itself: no layout is asked for between SetLabel and this comparison.
    EXPECT_EQ(text->GetSize(), text->GetBestSize());
    text->SetLabel("    ");
    EXPECT_GT(text->GetBestSize().x, 0) << "spaces alone still take room";
}

// A control on the screen whose look changes paints itself again, with nothing else asking
// it to; the text keeps its size, so no resizing brings the paint about either.
TEST_F(PageLookTest, ShownTextAndButtonRepaintWhenTheyChange) {
    OpenFrame();
    ASSERT_TRUE(WaitFor([this] { return frame->page1->start->IsShownOnScreen(); }));
    TransparentText* text = frame->page1->txt1;
    FlatButton* button = frame->page1->start;
    struct Case {
        const char* name;
        wxWindow* control;
        // The change under test, run once the earlier paints are over.
        std::function<void()> change;
    };
    const Case cases[] = {
        {"text given a label as wide", text, [text] { text->SetLabel(text->GetLabel()); }},
        {"button given a new label", button, [button] { button->SetLabel("  GO  "); }},
    };
    for (const Case& c : cases) {
        int paints = 0;
        c.control->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
            ++paints;
            // Lets the control's own paint handler run after the count.
            event.Skip();
        });
        // What is pending from the window's first showing is painted first.
        WaitFor([] { return false; }, std::chrono::milliseconds(200));
        // Paints up to here came from showing the window, so they are dropped and any later one
        // counts for the change.
        paints = 0;
        c.change();
        EXPECT_TRUE(WaitFor([&paints] { return paints > 0; })) << c.name;
    }
}

TEST_F(PageLookTest, GaugesStandAtTheirPositionsBetweenTextAndButton) {
    OpenFrame();
    struct {
        const char* name;
        wxWindow* page;
        ProgressGauge* gauge;
        wxPoint pos;
        wxWindow* above;
        wxWindow* below;
    } const cases[] = {
        {"page2",
         frame->page2,
         frame->page2->checking_gauge,
         {147, 250},
         frame->page2->txt2,
         frame->page2->cancel},
        {"page4",
         frame->page4,
         frame->page4->gauge,
         {147, 240},
         frame->page4->txt2,
         frame->page4->cancel},
    };
    for (const auto& c : cases) {
        frame->ShowPage(c.page == frame->page2 ? 2 : 4);
        // Lets the page's pending layout and size events run before positions are read.
        ProcessEvents();
        EXPECT_EQ(c.gauge->GetPosition(), c.pos) << c.name;
        EXPECT_EQ(c.gauge->GetSize().x, 320) << c.name;
        // GetBottom is the last row inside a rectangle, so strictly less means no shared row:
        // above a gauge at y 250 the text may reach row 249 at most.
        EXPECT_LT(c.above->GetRect().GetBottom(), c.gauge->GetRect().GetTop()) << c.name;
        EXPECT_LT(c.gauge->GetRect().GetBottom(), c.below->GetRect().GetTop()) << c.name;
    }
    EXPECT_EQ(frame->page2->checking_gauge->GetRange(), 1000);
    EXPECT_EQ(frame->page2->checking_gauge->GetValue(), 0);
}

TEST_F(PageLookTest, LanguageChoiceSitsRightBelowStartAndTheFillerIsUnseen) {
    if (BuiltForWindows()) {
        GTEST_SKIP() << "the choice is hidden on Windows (LanguageChoiceHiddenOnWindows)";
    }
    OpenFrame();
    Page1* page = frame->page1;
    ASSERT_EQ(page->lang_choices->GetCount(), 5u);
    const char* names[] = {"English", "Polish", "Romanian", "Danish", "German"};
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(page->lang_choices->GetString(i), names[i]);
    }
    EXPECT_EQ(page->lang_choices->GetSelection(), 0);
    EXPECT_TRUE(page->lang_choices->IsShown());
    const wxRect choice = page->lang_choices->GetRect();
    // GetBottom is the button's last row, so 1 leads to the first row below it and 20 is the gap.
    // A button ending at row 339 puts the choice at 360.
    EXPECT_EQ(choice.GetTop(), page->start->GetRect().GetBottom() + 1 + 20);
    // The last column of a page 615 wide is 614; less a margin of 10 the right edge is expected at
    // 604, give or take 3.
    EXPECT_NEAR(choice.GetRight(), 614 - 10, 3);
    // The visible rows run from 0 to 459, so a filler starting at 460 or lower is out of sight.
    EXPECT_GE(page->empty_msg->GetPosition().y, 460);
}

TEST_F(PageLookTest, LanguageChoiceHiddenOnWindows) {
    OpenFrame();
    // Built for Windows, the window has found that it runs there and hides it itself.
    EXPECT_NE(frame->page1->lang_choices->IsShown(), BuiltForWindows());
    // Set before the page is built, because the choice is hidden during construction. This way the
    // Windows case is tested on the other systems too.
    frame->sysstr = "Windows";
    // A second page beside the frame's own, which stays untouched; it is destroyed below so that
    // the frame does not keep it as a child.
    auto* page = new Page1(frame);
    EXPECT_FALSE(page->lang_choices->IsShown());
    page->Destroy();
}

TEST_F(PageLookTest, CheckingAnimationWrapsAfterTheHundredthTick) {
    OpenFrame();
    // The handler is called directly with a made-up event, so the number of ticks does not depend
    // on the clock.
    wxTimerEvent tick(frame->page2->checking_timer);
    ProgressGauge* gauge = frame->page2->checking_gauge;
    for (int i = 1; i <= 100; ++i) {
        frame->page2->OnCheckingTimer(tick);
    }
    // Each tick adds 10, so 100 ticks reach the end of the range, 1000. That value is kept for one
    // tick; the next gives 0 and not 1010, and then counting starts again at 10.
    EXPECT_EQ(gauge->GetValue(), 1000);
    frame->page2->OnCheckingTimer(tick);
    EXPECT_EQ(gauge->GetValue(), 0);
    frame->page2->OnCheckingTimer(tick);
    EXPECT_EQ(gauge->GetValue(), 10);
}

// One download: the size announced, the amounts reported in order, and the two results, which part
// once the sum passes the size.
struct ProgressCase {
    const char* name;
    std::int64_t range;
    std::vector<std::int64_t> amounts;
    std::int64_t gauge;  // the gauge's value at the end
    std::int64_t count;  // gauge_value at the end
};

// Test names stay readable in CTest's listing.
void PrintTo(const ProgressCase& c, std::ostream* out) {
    *out << c.name;
}

class DownloadProgressTest : public GuiTest, public testing::WithParamInterface<ProgressCase> {};

// The page's count adds up whatever is reported, while the gauge ignores a sum beyond its range
// and keeps its last value. With a range of 20000 and three blocks of 8192, the gauge goes to 8192
// and 16384; the third sum, 24576, is too large, so the gauge stays at 16384 and the count ends at
// 24576.
TEST_P(DownloadProgressTest, CountGrowsAndGaugeStaysWithinItsRange) {
    const ProgressCase& c = GetParam();
    OpenFrame();
    Page4* page = frame->page4;
    page->SetGaugeProgress(5000);  // an earlier worker's count, set back by the reset
    page->ResetGaugeProgress(c.range);
    EXPECT_EQ(page->gauge_value, 0);
    EXPECT_EQ(page->gauge->GetValue(), 0);
    EXPECT_EQ(page->gauge->GetRange(), c.range);
    for (std::int64_t amount : c.amounts) {
        page->SetGaugeProgress(amount);
        // Checked after each amount, since a gauge that went too far and came back would pass the
        // final comparison.
        EXPECT_LE(page->gauge->GetValue(), c.range);
    }
    EXPECT_EQ(page->gauge->GetValue(), c.gauge);
    EXPECT_EQ(page->gauge_value, c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadProgressTest,
    testing::Values(
        ProgressCase{"exact", 16384, {8192, 8192}, 16384, 16384},
        ProgressCase{"short_last_block", 20000, {8192, 8192, 8192}, 16384, 24576},
        ProgressCase{"passes_range_early", 10000, {8192, 8192, 8192}, 8192, 24576},
        ProgressCase{
            "beyond_32_bits", 6000000000, {5000000000, 1000000000}, 6000000000, 6000000000}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

TEST_F(PageLookTest, DownloadGaugeShowsItsShareAsPercentage) {
    OpenFrame();
    // A range that does not fit in 32 bits: 1500000000 of 6000000000 is a quarter, so 25 comes out
    // if the division is done in 64 bits or floating point.
    frame->page4->ResetGaugeProgress(6000000000);
    frame->page4->SetGaugeProgress(1500000000);
    EXPECT_EQ(frame->page4->gauge->Percentage(), 25);
}

}  // namespace
