// What every GUI test shares: a temporary home folder and current directory (holding img/)
// per test, the real main window, and a wait loop that runs the event loop meanwhile.
#pragma once

#include <gtest/gtest.h>
#include <wx/weakref.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "my_frame.h"
#include "temp_dir.h"

// Runs pending events, timers and idle processing (where closed windows are deleted) until
// `condition` holds or `timeout` has passed; tells whether it held.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(5));

// One round of event and idle processing.
void ProcessEvents();

// The seven pages, page1 first.
std::array<wxWindow*, 7> Pages(MyFrame* frame);

// The number of the one shown page; 0 when none or several are shown.
int ShownPage(MyFrame* frame);

// Shows `page` as the screenshots do: the timers stopped, page 2's gauge at 40 %, page 4 at
// 62 % and without the download its showing starts.
void ShowStill(MyFrame* frame, int page);

// Sends a button's click as the user's click would, through the button's own event handler.
void ClickButton(wxWindow* button);

// The messages of the message boxes shown since the last call, in order. A box returns at
// once, as if its OK were clicked: nobody is there to click it.
std::vector<std::string> TakeMessageBoxes();

// Puts the hook that answers message boxes in place; once, before any test.
void AnswerMessageBoxes();

// Whether these tests were built for Windows, where the window takes the Windows branch.
bool BuiltForWindows();

class GuiTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Builds and shows the real main window; HOME and the current directory are the test's.
    MyFrame* OpenFrame();
    // Whether the window opened by OpenFrame still exists.
    bool FrameExists() const { return m_frameRef.get() != nullptr; }

    // The test's current directory, the main window's resource directory; img/ in it is a
    // link to the project's pictures unless the test replaces it before OpenFrame.
    const std::filesystem::path& ResourceDir() const { return m_cwd.path(); }
    const std::filesystem::path& Home() const { return m_home.path(); }
    // Where the main window installs: below HOME, or on Windows the fixed
    // "C:\\Teval\\nV420Updater", which SetUp and TearDown empty (each test binary runs in a
    // Wine prefix of its own).
    std::filesystem::path InstallDir() const;

    MyFrame* frame = nullptr;

  private:
    TempDir m_home;
    TempDir m_cwd;
    std::optional<std::string> m_oldHome;
    std::filesystem::path m_oldCwd;
    wxWeakRef<wxFrame> m_frameRef;
};
