// The updater's window as a person meets it on an X display: found by its title, looked at
// until a page shows, clicked on its gold buttons.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "page_reader.h"
#include "screen.h"

// The window did not do what was expected.
class SessionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class WizardWindow {
  public:
    // On `display`; the last picture before a failure goes into `pictures`.
    WizardWindow(const std::string& display, std::filesystem::path pictures);

    // The window's title while it is shown.
    std::optional<std::string> Title();

    // What the window shows now; nothing while no window is shown.
    std::optional<Image> Capture();

    // The page shown steadily now (two looks agree), or 0 when none is, for instance while the
    // window has gone or is between two pages.
    int Look();

    // Looks until `page` is shown steadily. Throws when time runs out or a page other than
    // one of `via` is shown meanwhile.
    void WaitForPage(int page, const std::set<int>& via, std::chrono::seconds timeout);

    // Clicks the `index`th gold button (left to right) of the page last seen.
    void PressAccent(std::size_t index);

    // Waits for a box over the window, a second window of its title, and accepts it with
    // Return; returns once it has gone. Throws when none comes or it stays.
    void AcceptBox(std::chrono::seconds timeout);

  private:
    std::string SavedForLater(const Image& image, const std::string& name) const;

    XScreen m_screen;
    std::filesystem::path m_pictures;
    std::optional<TopWindow> m_window;
    std::optional<Image> m_lastImage;  // the last picture taken, and what it shows
    PageView m_lastView;
};
