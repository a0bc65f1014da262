// The language choice on page 1: every choice relabels the seven pages in place in the chosen
// language, each as it was built, and writes both language files; the next start follows the
// locale again.
#include <wx/choice.h>
#include <wx/weakref.h>

#include <array>
#include <functional>

#include "gui_fixture.h"
#include "language.h"
#include "locale_environment.h"
#include "page1.h"
#include "page2.h"
#include "page3.h"
#include "page4.h"
#include "page5.h"
#include "page6.h"
#include "page7.h"

namespace fs = std::filesystem;

namespace {

using Locale = std::map<std::string, std::string>;

// The tables hold UTF-8 bytes, so the text is decoded here before it is compared with what a
// control's GetLabel gives back.
wxString Label(const MessageTable& table, Msg key) {
    return wxString::FromUTF8(Text(table, key));
}

// What the user's pick sends: SetSelection alone sends no event.
void Choose(wxChoice* choice, const wxString& name) {
    // The selection has to move first: the event's index is read back from the control below, so
    // index and name then describe the same entry.
    choice->SetStringSelection(name);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(choice->GetSelection());
    event.SetString(name);
    // The handlers run inside this call, so the callers can check labels and files as soon as
    // Choose returns.
    choice->ProcessWindowEvent(event);
}

// Element i is page i + 2, so page 3 sits at index 1. The references are weak: one taken before a
// change turns null if its page is destroyed, where a plain pointer would dangle and could even
// match a new window at the same address.
std::array<wxWeakRef<wxWindow>, 6> LaterPages(MyFrame* frame) {
    return {frame->page2, frame->page3, frame->page4, frame->page5, frame->page6, frame->page7};
}

// A text of each of pages 1 to 7 and whether it is in `table`.
void ExpectPagesIn(MyFrame* frame, const MessageTable& table, const char* what) {
    // Page 1 is checked by four texts and the later pages by one each, so a label missing from
    // this list can stay in the old language unnoticed.
    EXPECT_EQ(frame->page1->txt1->GetLabel(), Label(table, Msg::Welcome_to_your_Coordinator))
        << what;
    EXPECT_EQ(frame->page1->txt2->GetLabel(), Label(table, Msg::Firmware_Update_Tool)) << what;
    EXPECT_EQ(frame->page1->txt3->GetLabel(), Label(table, Msg::Please_click_start_to_begin))
        << what;
    EXPECT_EQ(frame->page1->start->GetLabel(), Label(table, Msg::START)) << what;
    EXPECT_EQ(frame->page2->txt1->GetLabel(), Label(table, Msg::Checking_for_the_latest_Version_of))
        << what;
    EXPECT_EQ(frame->page3->update->GetLabel(), Label(table, Msg::UPDATE)) << what;
    EXPECT_EQ(frame->page4->txt1->GetLabel(), Label(table, Msg::Downloading_and_Updating_Software))
        << what;
    EXPECT_EQ(frame->page5->next->GetLabel(), Label(table, Msg::NEXT)) << what;
    EXPECT_EQ(frame->page6->continueBtn->GetLabel(), Label(table, Msg::CONTINUE)) << what;
    EXPECT_EQ(frame->page7->tryAgain->GetLabel(), Label(table, Msg::TRY_AGAIN)) << what;
}

class LanguageChangeTest : public GuiTest {
  protected:
    // Both copies share one file name and differ only in their directory. The tests read them
    // separately, so a failure tells which of the two was not written.
    fs::path resourceFile() const { return ResourceDir() / "lang.txt"; }
    fs::path installFile() const { return InstallDir() / "lang.txt"; }
};

TEST_F(LanguageChangeTest, ChoosingGermanSwitchesEveryPageAndWritesBothFiles) {
    if (BuiltForWindows()) {
        GTEST_SKIP() << "Windows reads the locale from the system, once a run; the language "
                        "suite runs once per locale";
    }
    // The locale has to be in place before OpenFrame, because the window picks its language as it
    // is built. Starting in Polish makes the later switch to German visible in every checked
    // label.
    LocaleEnvironment locale(Locale{{"LANG", "pl_PL.UTF-8"}});
    OpenFrame();
    ExpectPagesIn(frame, polish, "at start");
    EXPECT_EQ(frame->page1->lang_choices->GetStringSelection(), "Polish");
    // Taken before the choice, so that it still refers to the pages as they were first built.
    const auto before = LaterPages(frame);

    Choose(frame->page1->lang_choices, "German");

    // Compares addresses: the frame points at the shared table itself.
    EXPECT_EQ(frame->uni, &german);
    ExpectPagesIn(frame, german, "after choosing German");
    // The same windows: an assistive program that found them keeps finding them.
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Had a page been rebuilt, the left side would be null, or another window, while the right
        // side gave the new page.
        EXPECT_EQ(before[i].get(), LaterPages(frame)[i]) << "page " << i + 2 << " was replaced";
    }
    for (wxWindow* page : LaterPages(frame)) {
        EXPECT_FALSE(page->IsShown());
    }
    EXPECT_TRUE(frame->page1->IsShown());
    EXPECT_EQ(ReadFile(resourceFile()), "de\n");
    EXPECT_EQ(ReadFile(installFile()), "de\n");

    // The relabelled pages keep their place in the window (pages 2 and 4 would start a version
    // check and a download).
    for (int number : {3, 5, 6, 7}) {
        frame->ShowPage(number);
        wxWindow* page = LaterPages(frame)[number - 2];
        EXPECT_TRUE(page->IsShown()) << number;
        EXPECT_EQ(page->GetPosition(), wxPoint(0, 0)) << number;
        EXPECT_EQ(page->GetSize().GetWidth(), 615) << number;
    }
    // The start button belongs to page 1. Clicking it shows that its handler survived the
    // relabelling: page 2 comes up with its wait timer running.
    frame->ShowPage(1);
    ClickButton(frame->page1->start);
    EXPECT_TRUE(frame->page2->IsShown());
    EXPECT_TRUE(frame->page2->wait_timer.IsRunning());
}

// The window already starts in Danish, so the labels would match even if the choice did nothing.
// The file contents are what show that the change ran.
TEST_F(LanguageChangeTest, ChoosingTheActiveLanguageStillRunsTheWholeChange) {
    LocaleEnvironment locale(Locale{{"LC_ALL", "da_DK.UTF-8"}});
    OpenFrame();
    Choose(frame->page1->lang_choices, "Danish");
    ExpectPagesIn(frame, danish, "after choosing Danish again");
    EXPECT_EQ(ReadFile(resourceFile()), "da\n");
    EXPECT_EQ(ReadFile(installFile()), "da\n");
}

// A page built anew is as its constructor made it; relabelled in place it must be so too, also
// where showing it or a download changed it. Each case changes a page as the program can,
// then a language change must undo it.
TEST_F(LanguageChangeTest, RelabellingPutsBackWhatAPageChangedAsANewPageWould) {
    LocaleEnvironment locale(Locale{{"LANG", "en_US.UTF-8"}});
    OpenFrame();
    // In each row, change disturbs a page while the window is in English, and asBuilt is asked
    // after the switch to German. Label checks therefore need both the original wording and the
    // new language.
    const struct {
        const char* what;
        std::function<void(MyFrame*)> change;
        std::function<bool(MyFrame*)> asBuilt;
    } cases[] = {
        {"page 3 shown without installed versions hides their line",
         [](MyFrame* f) {
             // Both versions are still empty here, which is what makes page 3 hide the line when
             // shown.
             f->ShowPage(3);
             f->ShowPage(1);
         },
         [](MyFrame* f) {
             return f->page3->installed_version_is->IsShown() &&
                    f->page3->installed_version_is->GetLabel() ==
                        Label(german, Msg::Installed_version_is);
         }},
        {"page 3 shown with versions fills in both lines",
         [](MyFrame* f) {
             // The versions must be set before page 3 is shown, since showing it fills in the
             // lines. They are cleared again because all rows share one frame.
             f->current_UpdateToolVersion = "1.2";
             f->current_nV420PackageVersion = "0105";
             f->ShowPage(3);
             f->ShowPage(1);
             f->current_UpdateToolVersion.clear();
             f->current_nV420PackageVersion.clear();
         },
         [](MyFrame* f) {
             return f->page3->latest_version_is->GetLabel() ==
                    Label(german, Msg::Newest_version_is);
         }},
        {"page 4's progress",
         [](MyFrame* f) {
             // Moves the range as well as the value, to 620 of 1000, so that the check for 0 of
             // 100 fails if only one of them is put back.
             f->page4->ResetGaugeProgress(1000);
             f->page4->SetGaugeProgress(620);
         },
         [](MyFrame* f) {
             return f->page4->gauge_value == 0 && f->page4->gauge->GetValue() == 0 &&
                    f->page4->gauge->GetRange() == 100;
         }},
        {"page 4 waiting for another copy",
         [](MyFrame* f) { f->page4->ShowWaitingForOtherCopy(true); },
         [](MyFrame* f) {
             // The waiting state has to leave both the visible line and the description that
             // Cancel gives to assistive programs.
             return f->page4->txt2->GetLabel() == Label(german, Msg::Please_wait) &&
                    f->page4->cancel->AccessibleDescription() ==
                        SpokenText(Label(german, Msg::Please_wait));
         }},
        {"page 2's sweeping gauge", [](MyFrame* f) { f->page2->checking_gauge->SetValue(400); },
         [](MyFrame* f) { return f->page2->checking_gauge->GetValue() == 0; }},
    };
    for (const auto& c : cases) {
        c.change(frame);
        Choose(frame->page1->lang_choices, "German");
        EXPECT_TRUE(c.asBuilt(frame)) << c.what;
        // Back to English, so that the next row's choice of German is again a real change of
        // language.
        Choose(frame->page1->lang_choices, "English");
    }
}

TEST_F(LanguageChangeTest, AFileThatCannotBeWrittenDoesNotStopTheChange) {
    LocaleEnvironment locale(Locale{});
    // A directory at that path makes opening it as a file for writing fail. The install copy is
    // still expected, so one failed write must not skip the other.
    fs::create_directories(resourceFile());  // a folder where the resource copy would go
    OpenFrame();
    Choose(frame->page1->lang_choices, "Romanian");
    ExpectPagesIn(frame, romanian, "after choosing Romanian");
    EXPECT_EQ(ReadFile(installFile()), "ro\n");
}

TEST_F(LanguageChangeTest, TheNextStartFollowsTheLocaleThenTheFile) {
    if (BuiltForWindows()) {
        GTEST_SKIP() << "Windows reads the locale from the system, once a run; the language "
                        "suite runs once per locale";
    }
    // Every row starts with German saved by an earlier run. With LANG=pl_PL.UTF-8 the locale wins
    // and the window is Polish; with C.UTF-8, or no locale at all, the saved German is used.
    const struct {
        const char* what;
        Locale locale;
        const MessageTable* table;
        const char* selected;
    } cases[] = {
        {"a locale that names a language", {{"LANG", "pl_PL.UTF-8"}}, &polish, "Polish"},
        {"a locale that names none", {{"LANG", "C.UTF-8"}}, &german, "German"},
        {"no locale", {}, &german, "German"},
    };
    for (const auto& c : cases) {
        {
            // The inner block ends this locale's object before the one for the second start is
            // made, so the two never overlap.
            LocaleEnvironment locale(Locale{{"LANG", "pl_PL.UTF-8"}});
            OpenFrame();
            Choose(frame->page1->lang_choices, "German");
            frame->Destroy();
            // Destroy only schedules a top-level window for deletion, so events must run until it
            // is gone before a second frame is opened.
            ASSERT_TRUE(WaitFor([this] { return !FrameExists(); }));
        }
        LocaleEnvironment locale(c.locale);
        OpenFrame();
        EXPECT_EQ(frame->uni, c.table) << c.what;
        EXPECT_EQ(frame->localelang, LanguageForName(c.selected).code) << c.what;
        EXPECT_EQ(frame->page1->lang_choices->GetStringSelection(), c.selected) << c.what;
        ExpectPagesIn(frame, *c.table, c.what);
        frame->Destroy();
        // The next row opens its own frame and must not find this one still alive.
        ASSERT_TRUE(WaitFor([this] { return !FrameExists(); }));
    }
}

}  // namespace
