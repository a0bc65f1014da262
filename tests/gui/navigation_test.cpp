// Page navigation: which page ShowPage shows, the timers it starts and stops, the version
// lines of page 3, the download page's worker and the network-error pages.
#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "page1.h"
#include "page2.h"
#include "page3.h"
#include "page4.h"
#include "page5.h"
#include "page6.h"
#include "page7.h"

namespace {

// A repeating timer, the one page that may have it running, and its period in milliseconds.
struct TimerCase {
    const char* name;
    int page;
    // A function and not a reference, because the table is built before any window exists and each
    // test opens a frame of its own.
    wxTimer& (*timer)(MyFrame*);
    int period;
};

// Pages 1, 3, 4 and 5 have no row, so on those pages every timer listed here has to stand still.
// Pages 6 and 7 each have a timer of the same name, and one must not run for the other.
const TimerCase kTimers[] = {
    {"checking_timer", 2, [](MyFrame* f) -> wxTimer& { return f->page2->checking_timer; }, 30},
    {"wait_timer", 2, [](MyFrame* f) -> wxTimer& { return f->page2->wait_timer; }, 1000},
    {"page6_check_Network_timer", 6,
     [](MyFrame* f) -> wxTimer& { return f->page6->check_Network_timer; }, 10000},
    {"page7_check_Network_timer", 7,
     [](MyFrame* f) -> wxTimer& { return f->page7->check_Network_timer; }, 10000},
};

class NavigationTest : public GuiTest {};

TEST_F(NavigationTest, StartsOnPage1WithNoTimerRunning) {
    OpenFrame();
    EXPECT_EQ(ShownPage(frame), 1);
    for (const TimerCase& c : kTimers) {
        EXPECT_FALSE(c.timer(frame).IsRunning()) << c.name;
    }
}

TEST_F(NavigationTest, ShowsExactlyTheRequestedPageAtTheTop) {
    OpenFrame();
    // Page 4 comes last and without running events: its download worker moves on by itself.
    for (int page : {2, 3, 5, 6, 7, 5, 3, 2, 4}) {
        // Pages 5, 3 and 2 come twice, so going back to a page already seen is covered as well as
        // going forward.
        frame->ShowPage(page);
        if (page != 4) {
            ProcessEvents();
        }
        // Stops at the first wrong page, because the position check after it would measure a page
        // that is not on show.
        ASSERT_EQ(ShownPage(frame), page);
        EXPECT_EQ(Pages(frame)[page - 1]->GetPosition(), wxPoint(0, 0)) << "page " << page;
    }
}

// Whether the controls of the page's own column stand where its sizer puts them: the first
// below the 145-pixel spacer, each one below the one before, centred across the 615 pixels
// (one wider than the page starts at its left edge). Under Windows page 1 is centred in the
// window's client area, a few pixels narrower, as it always was.
void ExpectLaidOut(wxWindow* page, const std::string& where) {
    int previousBottom = -1;
    // Only windows placed directly in the page's sizer are measured; spacers, nested sizers and
    // hidden controls are passed over.
    for (const wxSizerItem* item : page->GetSizer()->GetChildren()) {
        if (!item->IsWindow() || !item->GetWindow()->IsShown()) {
            continue;
        }
        const wxRect r = item->GetWindow()->GetRect();
        if (previousBottom < 0) {
            EXPECT_EQ(r.y, 145) << where;
        }
        // GetBottom is the last row inside the control, so controls may touch but not overlap: one
        // at 145 with a height of 30 ends at 174, and the next may start at 175.
        EXPECT_GT(r.y, previousBottom) << where;
        previousBottom = r.GetBottom();
        // A control 200 pixels wide is expected at (615 - 200) / 2 = 207, and the tolerance below
        // accepts 202 to 212.
        const int expectedX = r.width >= 615 ? 0 : (615 - r.width) / 2;
        EXPECT_NEAR(r.x, expectedX, 5) << where;
    }
    // With no visible control the value is still -1 and this fails, so an empty page cannot pass
    // unnoticed.
    EXPECT_GT(previousBottom, 145) << where << ": nothing placed";
}

TEST_F(NavigationTest, EveryPageIsLaidOutWhenItIsShown) {
    OpenFrame();
    // Once as the window opens and once more for the pages a language change builds anew.
    for (const char* language : {"as opened", "German"}) {
        if (std::string(language) == "German") {
            frame->ChangeLangUI(language);
        }
        // Page 4 comes last and without running events: its download worker moves on by itself.
        for (int page : {1, 2, 3, 5, 6, 7, 4}) {
            frame->ShowPage(page);
            if (page != 4) {
                ProcessEvents();
            }
            ExpectLaidOut(Pages(frame)[page - 1],
                          std::string(language) + ", page " + std::to_string(page));
        }
        // Leaves page 4 before the next round's language change, which would otherwise replace the
        // page on show.
        frame->ShowPage(1);
    }
}

TEST_F(NavigationTest, TimersRunOnlyWhileTheirPageIsShown) {
    OpenFrame();
    for (int page = 1; page <= 7; ++page) {
        // No events run in this loop, so no tick can change the page between showing it and
        // reading the timers.
        frame->ShowPage(page);
        for (const TimerCase& c : kTimers) {
            const bool running = c.timer(frame).IsRunning();
            // This checks stopping as well as starting: when page 7 follows page 6, page 6's timer
            // has to be off again.
            EXPECT_EQ(running, c.page == page) << c.name << " on page " << page;
            if (running) {
                EXPECT_EQ(c.timer(frame).GetInterval(), c.period) << c.name;
                EXPECT_FALSE(c.timer(frame).IsOneShot()) << c.name;
            }
        }
    }
}

TEST_F(NavigationTest, RunningTimerIsNotRestarted) {
    OpenFrame();
    for (const TimerCase& c : kTimers) {
        // Going back to page 1 stops what the case before left running, which matters for the two
        // timers that share page 2.
        frame->ShowPage(1);
        // No timer in the table has a period of 77, so if ShowPage started it again the interval
        // would change to 30, 1000 or 10000.
        c.timer(frame).Start(77);
        frame->ShowPage(c.page);
        EXPECT_EQ(c.timer(frame).GetInterval(), 77) << c.name;
    }
}

TEST_F(NavigationTest, LeavingPage2SetsItsGaugeBackToZero) {
    OpenFrame();
    frame->ShowPage(2);
    // Set by hand, since no events run here and the gauge would not move by itself.
    frame->page2->checking_gauge->SetValue(500);
    frame->ShowPage(3);
    EXPECT_EQ(frame->page2->checking_gauge->GetValue(), 0);
}

// The installed versions of one case and what page 3 makes of them: its installed line appears
// only when both the tool and the package are known.
struct VersionLinesCase {
    const char* name;
    const char* installedTool;
    const char* installedPackage;
    bool installedShown;
    const char* installedLine;  // when shown
};

// Test names stay readable in CTest's listing.
void PrintTo(const VersionLinesCase& c, std::ostream* out) {
    *out << c.name;
}

// GuiTest already derives from testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would add a second Test base.
class Page3LinesTest : public GuiTest, public testing::WithParamInterface<VersionLinesCase> {};

TEST_P(Page3LinesTest, ShowsTheVersionsJoinedAsTheyAre) {
    const VersionLinesCase& c = GetParam();
    OpenFrame();
    // The versions are set before ShowPage because the lines are put together when the page is
    // shown.
    frame->UpdateToolVersion = "1.3";
    frame->nV420PackageVersion = "0106";
    frame->current_UpdateToolVersion = c.installedTool;
    frame->current_nV420PackageVersion = c.installedPackage;
    frame->ShowPage(3);
    // The newest version is shown in every case, even when the installed line is hidden. The
    // spaces at both ends belong to the label.
    EXPECT_EQ(frame->page3->latest_version_is->GetLabel(), "  Newest version is   1.3 + 0106 ");
    EXPECT_EQ(frame->page3->installed_version_is->IsShown(), c.installedShown);
    if (c.installedShown) {
        EXPECT_EQ(frame->page3->installed_version_is->GetLabel(), c.installedLine);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Page3LinesTest,
                         testing::Values(VersionLinesCase{"both", "1.2", "0105", true,
                                                          "  Installed version is   1.2 + 0105 "},
                                         VersionLinesCase{"no_tool", "", "0105", false, ""},
                                         VersionLinesCase{"no_package", "1.2", "", false, ""}),
                         [](const testing::TestParamInfo<VersionLinesCase>& info) {
                             return info.param.name;
                         });

TEST_F(NavigationTest, Page3LinesAreCentredAfterTheirLabelsChange) {
    OpenFrame();
    frame->current_UpdateToolVersion = "1.2";
    frame->current_nV420PackageVersion = "0105";
    frame->UpdateToolVersion = "1.3";
    frame->nV420PackageVersion = "0106";
    frame->ShowPage(3);
    ProcessEvents();
    for (wxWindow* line : {static_cast<wxWindow*>(frame->page3->installed_version_is),
                           static_cast<wxWindow*>(frame->page3->latest_version_is)}) {
        const wxRect r = line->GetRect();
        // The best size follows the new text, so this fails if the line keeps the size it had
        // before its label changed.
        EXPECT_EQ(r.GetSize(), line->GetBestSize());
        EXPECT_NEAR(r.x + r.width / 2.0, 615 / 2.0, 1.0);
    }
}

TEST_F(NavigationTest, EveryShowingOfPage4StartsAWorker) {
    OpenFrame();
    // Holding every worker keeps each one's address its own, so a new start shows as a new one.
    std::vector<std::shared_ptr<DownloadWorker>> started;
    // The first, second and fourth steps each start a worker. Page 6 leaves the pointer as it was,
    // so that step adds nothing and three are counted.
    for (int page : {4, 4, 6, 4}) {
        frame->ShowPage(page);
        const auto& latest = frame->page4->download_thread;
        ASSERT_TRUE(latest);
        if (started.empty() || started.back() != latest) {
            started.push_back(latest);
        }
    }
    EXPECT_EQ(started.size(), 3u);
}

TEST_F(NavigationTest, NetworkErrorPageDependsOnTheInstalledTool) {
    OpenFrame();
    frame->ShowPage(2);
    frame->ShowNetworkErrorPage();
    // The test's install directory is empty, so no tool is known and page 7 comes up. Setting a
    // version by hand is enough to get page 6 next, without a file on disk.
    EXPECT_EQ(ShownPage(frame), 7);
    frame->current_UpdateToolVersion = "1.2";
    frame->ShowNetworkErrorPage();
    EXPECT_EQ(ShownPage(frame), 6);
}

TEST_F(NavigationTest, NetworkErrorNotificationShowsTheErrorPage) {
    OpenFrame();
    frame->ShowPage(4);
    frame->current_UpdateToolVersion = "1.2";
    // No events are processed after this, so the page has to change before Raise returns.
    Notifications().Raise("networkError");
    EXPECT_EQ(ShownPage(frame), 6);
}

TEST_F(NavigationTest, TryAgainShowsTheReturnPage) {
    OpenFrame();
    struct {
        int errorPage;
        int returnPage;
        wxWindow* (*button)(MyFrame*);
    } const cases[] = {
        {6, 2, [](MyFrame* f) -> wxWindow* { return f->page6->tryAgain; }},
        {7, 4, [](MyFrame* f) -> wxWindow* { return f->page7->tryAgain; }},
    };
    for (const auto& c : cases) {
        frame->ShowPage(c.errorPage);
        // Set after the error page is shown, so that the click uses this case's value whatever the
        // showing did to it.
        frame->networkErrorPage = c.returnPage;
        ClickButton(c.button(frame));
        EXPECT_EQ(ShownPage(frame), c.returnPage) << "from page " << c.errorPage;
    }
}

TEST_F(NavigationTest, StartAndUpdateNavigate) {
    OpenFrame();
    ClickButton(frame->page1->start);
    EXPECT_EQ(ShownPage(frame), 2);
    // Goes straight to page 3 instead of waiting for the version check that page 2 has started.
    frame->ShowPage(3);
    ClickButton(frame->page3->update);
    EXPECT_EQ(ShownPage(frame), 4);
}

TEST_F(NavigationTest, CancelClosesTheWindow) {
    for (int page : {2, 4}) {
        // CANCEL destroys the window, so each page needs a new one, and the wait below makes sure
        // the old one is gone first.
        OpenFrame();
        frame->ShowPage(page);
        // The casts give both branches the one type that ClickButton takes.
        ClickButton(page == 2 ? static_cast<wxWindow*>(frame->page2->cancel)
                              : static_cast<wxWindow*>(frame->page4->cancel));
        EXPECT_TRUE(WaitFor([this] { return !FrameExists(); })) << "CANCEL on page " << page;
    }
}

}  // namespace
