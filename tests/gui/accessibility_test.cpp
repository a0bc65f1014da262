// The window as a screen reader reads it: every page's objects through AT-SPI (role, name,
// text, value, whether they take the keyboard), read by a separate program over the
// accessibility bus while this one serves it, and START pressed through its AT-SPI action.
// Runs inside a private D-Bus session (dbus-run-session), whose accessibility bus D-Bus starts.
#include <wx/process.h>
#include <wx/stream.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "access_texts.h"
#include "gui_fixture.h"
#include "language.h"
#include "page1.h"
#include "page2.h"
#include "page3.h"
#include "page4.h"
#include "page5.h"
#include "page6.h"
#include "page7.h"
#include "spoken_page.h"
#include "time_scale.h"

namespace {

struct Node {
    std::string role, name, text, value, description;
    bool focusable = false;
    bool focused = false;
    bool busy = false;
};

// Runs accessible_tree.py against this process; the event loop keeps running meanwhile, so
// the window answers it. The lines it printed.
std::vector<std::string> AskTree(const std::string& arguments) {
    const wxString command = wxString::Format("/usr/bin/python3 %s %ld %s", UPDATER_ACCESSIBLE_TREE,
                                              wxGetProcessId(), wxString::FromUTF8(arguments));
    wxArrayString output, errors;
    const long status = wxExecute(command, output, errors, wxEXEC_SYNC | wxEXEC_NODISABLE);
    std::string err;
    for (const wxString& line : errors) {
        err += line.utf8_string() + "\n";
    }
    EXPECT_EQ(status, 0) << err;
    std::vector<std::string> lines;
    for (const wxString& line : output) {
        lines.push_back(line.utf8_string());
    }
    return lines;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) {
        fields.push_back(field);
    }
    return fields;
}

// The objects a screen reader stops at: the roles of the pages' controls and the choice.
// The objects a screen reader stops at, from the lines of a dump: the named panels (the pages),
// the roles of the pages' controls and the choice.
std::vector<Node> ControlsIn(const std::vector<std::string>& lines) {
    std::vector<Node> nodes;
    for (const std::string& line : lines) {
        std::vector<std::string> f = Split(line);
        if (f.size() == 5) {
            f.emplace_back();  // an empty description at the end of the line
        }
        if (f.size() < 6) {
            ADD_FAILURE() << "unreadable line: " << line;
            continue;
        }
        if (f[1] != "push button" && f[1] != "label" && f[1] != "progress bar" &&
            f[1] != "combo box" && !(f[1] == "panel" && !f[2].empty())) {
            continue;
        }
        Node node{f[1], f[2], f[3], f[4], f[5]};
        for (std::size_t i = 6; i < f.size(); ++i) {
            node.focusable |= f[i] == "focusable";
            node.focused |= f[i] == "focused";
            node.busy |= f[i] == "busy";
        }
        nodes.push_back(node);
    }
    return nodes;
}

std::vector<Node> ControlsShown() {
    return ControlsIn(AskTree("dump"));
}

std::string Trimmed(const char* text) {
    return SpokenText(wxString::FromUTF8(text)).utf8_string();
}

Node Label(const std::string& text) {
    return {"label", text, text, "-", ""};
}
Node Button(const std::string& name, bool focused, const std::string& status = "") {
    return {"push button", name, "-", "-", status, true, focused};
}
Node Gauge(const char* name, int percent) {
    return {"progress bar", name, "-", std::to_string(percent), ""};
}
// No value at all: a screen reader has no percentage to speak.
Node BusyGauge(const char* name) {
    return {"progress bar", name, "-", "-", "", false, false, true};
}
Node Page(const std::string& heading, const std::string& texts) {
    return {"panel", heading, "-", "-", texts};
}

std::string Describe(const Node& n) {
    return n.role + " '" + n.name + "' text '" + n.text + "' value " + n.value +
           (n.description.empty() ? "" : " description '" + n.description + "'") +
           (n.focusable ? " focusable" : "") + (n.focused ? " focused" : "") +
           (n.busy ? " busy" : "");
}

void ExpectNodes(const std::vector<Node>& shown, const std::vector<Node>& expected,
                 const std::string& where) {
    std::string have, want;
    for (const Node& n : shown) {
        have += "  " + Describe(n) + "\n";
    }
    for (const Node& n : expected) {
        want += "  " + Describe(n) + "\n";
    }
    EXPECT_EQ(have, want) << where;
}

bool Same(const std::vector<Node>& shown, const std::vector<Node>& expected) {
    return shown.size() == expected.size() &&
           std::equal(shown.begin(), shown.end(), expected.begin(),
                      [](const Node& a, const Node& b) { return Describe(a) == Describe(b); });
}

class AccessibilityTest : public GuiTest {
  protected:
    // The window open with an update of both the tool and the package to offer, so that every
    // page has its texts.
    void OpenFrameWithAnUpdate() {
        OpenFrame();
        // A screen reader hears "focused" only in the active window; with no window manager on
        // the test display nothing else makes it active.
        frame->Raise();
        frame->current_UpdateToolVersion = "1.2";
        frame->current_nV420PackageVersion = "0105";
        frame->UpdateToolVersion = "1.3";
        frame->nV420PackageVersion = "0106";
    }
};

// The page's objects as a screen reader should find them, in order, from the active table.
std::vector<Node> Expected(MyFrame* frame, int page) {
    const MessageTable& t = *frame->uni;
    const auto text = [&t](Msg key) { return wxString::FromUTF8(Text(t, key)); };
    const auto label = [&t](Msg key) { return Label(Trimmed(Text(t, key))); };
    const auto button = [&t](Msg key, bool focused) {
        return Button(Trimmed(Text(t, key)), focused);
    };
    // A page: its heading's lines as its name, its other texts' groups of lines as sentences.
    const auto pageNode = [](const std::vector<wxString>& heading,
                             const std::vector<std::vector<wxString>>& texts) {
        std::vector<wxString> sentences;
        for (const auto& group : texts) {
            sentences.push_back(SpokenSentence(group));
        }
        return Page(SpokenSentence(heading).utf8_string(),
                    SpokenParagraph(sentences).utf8_string());
    };
    const std::string installed = std::string(Text(t, Msg::Installed_version_is)) + " 1.2 + 0105 ";
    const std::string newest = std::string(Text(t, Msg::Newest_version_is)) + " 1.3 + 0106 ";
    switch (page) {
        case 1:
            return {
                pageNode({text(Msg::Welcome_to_your_Coordinator), text(Msg::Firmware_Update_Tool)},
                         {{text(Msg::Please_click_start_to_begin)}}),
                label(Msg::Welcome_to_your_Coordinator),
                label(Msg::Firmware_Update_Tool),
                label(Msg::Please_click_start_to_begin),
                button(Msg::START, true),
                {"combo box", LanguageChoiceName(t), "-", "-", ""}};
        case 2:
            return {pageNode({text(Msg::Checking_for_the_latest_Version_of),
                              text(Msg::the_Coordinator_Update_Tool)},
                             {}),
                    label(Msg::Checking_for_the_latest_Version_of),
                    label(Msg::the_Coordinator_Update_Tool), BusyGauge(CheckingGaugeName(t)),
                    button(Msg::CANCEL, true)};
        case 3:
            return {
                pageNode({text(Msg::A_newer_version_of_this_update), text(Msg::tool_is_available)},
                         {{wxString::FromUTF8(installed)},
                          {wxString::FromUTF8(newest)},
                          {text(Msg::Click_update_to_download_newer_version)}}),
                label(Msg::A_newer_version_of_this_update),
                label(Msg::tool_is_available),
                Label(Trimmed(installed.c_str())),
                Label(Trimmed(newest.c_str())),
                label(Msg::Click_update_to_download_newer_version),
                button(Msg::UPDATE, true)};
        case 4:
            return {
                pageNode({text(Msg::Downloading_and_Updating_Software)},
                         {{text(Msg::Please_wait)}}),
                label(Msg::Downloading_and_Updating_Software), label(Msg::Please_wait),
                Gauge(DownloadGaugeName(t), 62),
                Button(Trimmed(Text(t, Msg::CANCEL)), false, Trimmed(Text(t, Msg::Please_wait)))};
        case 5:
            return {pageNode({text(Msg::The_Coordinator_Firmware_Update),
                              text(Msg::Tool_is_now_up_to_date)},
                             {{text(Msg::Plug_your_Coordinator_into_a_USB_port),
                               text(Msg::and_click_next_to_check_your_Coordinator)}}),
                    label(Msg::The_Coordinator_Firmware_Update),
                    label(Msg::Tool_is_now_up_to_date),
                    label(Msg::Plug_your_Coordinator_into_a_USB_port),
                    label(Msg::and_click_next_to_check_your_Coordinator),
                    button(Msg::NEXT, true)};
        case 6:
            return {
                pageNode(
                    {text(Msg::You_are_not_connected_to_the_Internet_or_there_is_a_network_error)},
                    {{text(Msg::Click_TRY_AGAIN_to_retry_the_tool_check_or_download)},
                     {text(Msg::Click_CONTINUE_to_check_your_Coordinator_using),
                      text(Msg::a_previously_downloaded_version_and_OTA_package)}}),
                label(Msg::You_are_not_connected_to_the_Internet_or_there_is_a_network_error),
                label(Msg::Click_TRY_AGAIN_to_retry_the_tool_check_or_download),
                label(Msg::Click_CONTINUE_to_check_your_Coordinator_using),
                label(Msg::a_previously_downloaded_version_and_OTA_package),
                button(Msg::TRY_AGAIN, true),
                button(Msg::CONTINUE, false)};
        default:
            return {
                pageNode(
                    {text(Msg::You_are_not_connected_to_the_Internet_or_there_is_a_network_error)},
                    {{text(Msg::Click_TRY_AGAIN_to_retry_the_tool_check_or_download)}}),
                label(Msg::You_are_not_connected_to_the_Internet_or_there_is_a_network_error),
                label(Msg::Click_TRY_AGAIN_to_retry_the_tool_check_or_download),
                button(Msg::TRY_AGAIN, true)};
    }
}

TEST_F(AccessibilityTest, EveryPageReadsAsItShowsInTwoLanguages) {
    OpenFrameWithAnUpdate();
    for (const char* language : {"English", "Polish"}) {
        frame->ChangeLangUI(language);
        for (int page = 1; page <= 7; ++page) {
            ShowStill(frame, page);
            // On a busy machine the focus may reach the bridge a moment after the page shows.
            const std::vector<Node> expected = Expected(frame, page);
            std::vector<Node> shown;
            WaitFor(
                [&] {
                    shown = ControlsShown();
                    return Same(shown, expected);
                },
                Scaled(std::chrono::seconds(10)));
            ExpectNodes(shown, expected, std::string(language) + ", page " + std::to_string(page));
        }
        frame->ShowPage(1);
    }
}

// A screen reader that was running before the program holds the objects it found first and
// learns of changes only from events. After a language change there and back it must still
// find every page, each with its heading, from the objects it already held.
class Follower {
  public:
    // The process object outlives this one: detached, wx deletes it once the child has ended.
    Follower() : m_process(new wxProcess) {
        m_process->Redirect();
        const wxString command = wxString::Format("/usr/bin/python3 %s %ld follow",
                                                  UPDATER_ACCESSIBLE_TREE, wxGetProcessId());
        m_pid = wxExecute(command, wxEXEC_ASYNC, m_process);
    }
    ~Follower() {
        m_process->Detach();
        if (m_pid > 0) {
            wxProcess::Kill(m_pid, wxSIGKILL);
        }
    }
    Follower(const Follower&) = delete;
    Follower& operator=(const Follower&) = delete;

    bool Started() const { return m_pid > 0; }

    // The lines up to the one equal to `last`, read while the event loop runs.
    std::vector<std::string> ReadUntil(const std::string& last) {
        std::vector<std::string> lines;
        WaitFor(
            [&] {
                while (m_process->IsInputAvailable()) {
                    const char c = static_cast<char>(m_process->GetInputStream()->GetC());
                    if (c != '\n') {
                        m_line += c;
                        continue;
                    }
                    if (m_line == last) {
                        m_line.clear();
                        return true;
                    }
                    lines.push_back(m_line);
                    m_line.clear();
                }
                return false;
            },
            Scaled(std::chrono::seconds(30)));
        return lines;
    }

    std::vector<Node> Dump() {
        m_process->GetOutputStream()->Write("dump\n", 5);
        return ControlsIn(ReadUntil("end"));
    }

  private:
    wxProcess* m_process;
    long m_pid = 0;
    std::string m_line;
};

TEST_F(AccessibilityTest, AClientRunningBeforeALanguageChangeStillFindsEveryPage) {
    OpenFrameWithAnUpdate();
    // It has seen every page once, as a screen reader's cache has.
    for (int page = 1; page <= 7; ++page) {
        ShowStill(frame, page);
    }
    ShowStill(frame, 1);
    Follower follower;
    ASSERT_TRUE(follower.Started());
    follower.ReadUntil("ready");

    frame->ChangeLangUI("Polish");
    frame->ChangeLangUI("English");
    for (int page = 1; page <= 7; ++page) {
        ShowStill(frame, page);
        const std::vector<Node> expected = Expected(frame, page);
        std::vector<Node> shown;
        WaitFor(
            [&] {
                shown = follower.Dump();
                return Same(shown, expected);
            },
            Scaled(std::chrono::seconds(10)));
        ExpectNodes(shown, expected, "after Polish and back, page " + std::to_string(page));
    }
}

TEST_F(AccessibilityTest, StartPressedThroughItsActionShowsTheCheckingPage) {
    OpenFrame();
    AskTree("press " + Trimmed(Text(*frame->uni, Msg::START)));
    EXPECT_TRUE(WaitFor([this] { return ShownPage(frame) == 2; }));
}

// A screen reader hears of a new label and a new value as they come: while it listens, a
// timer keeps changing a text and the gauge between two states.
TEST_F(AccessibilityTest, NameAndValueChangesRaiseTheirEvents) {
    OpenFrame();
    ShowStill(frame, 4);
    TransparentText* text = frame->page4->txt2;
    ProgressGauge* gauge = frame->page4->gauge;
    bool flip = false;
    wxTimer changes;
    changes.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        flip = !flip;
        text->SetLabel(flip ? "Almost there" : "Nearly there");
        gauge->SetValue(flip ? 73 : 62);
    });
    changes.Start(50);
    const std::vector<std::string> seen =
        AskTree("listen 'Almost there' 73 " + std::to_string(30 * TimeScale()));
    changes.Stop();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "name value");
}

}  // namespace
