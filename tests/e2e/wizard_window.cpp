/*
 * Drives the updater's window from outside, through pictures of the X screen and simulated clicks
 * and keys. Each look finds the window by title, takes its picture and reads a page from it; the
 * window, picture and page found stay in members that later clicks and error messages draw on. So
 * a page has to be looked at before one of its buttons can be pressed.
 */
#include "wizard_window.h"

#include <thread>

#include "time_scale.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kTitle = "TEVAL EU Coordinator Update Tool";

}  // namespace

WizardWindow::WizardWindow(const std::string& display, fs::path pictures)
    : m_screen(display), m_pictures(std::move(pictures)) {}

std::optional<std::string> WizardWindow::Title() {
    m_window = m_screen.FindWindow(kTitle);
    if (!m_window) {
        return std::nullopt;
    }
    return m_window->title;
}

std::optional<Image> WizardWindow::Capture() {
    // The window may have gone (the program ended); look it up again each time.
    if (!Title()) {
        return std::nullopt;
    }
    return m_screen.Capture(m_window->area);
}

int WizardWindow::Look() {
    // A page counts once two looks in a row agree, so that a half-painted change between two
    // pages is not taken for a third one.
    std::optional<Image> first = Capture();
    if (!first) {
        return 0;
    }
    std::this_thread::sleep_for(50ms);
    m_lastImage = Capture();
    if (!m_lastImage) {
        return 0;
    }
    const int before = ReadPage(*first).page;
    m_lastView = ReadPage(*m_lastImage);
    // The second reading is kept even when the two disagree, so a timeout can still describe it.
    return m_lastView.page == before ? m_lastView.page : 0;
}

void WizardWindow::WaitForPage(int page, const std::set<int>& via, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + Scaled(timeout);
    for (;;) {
        const int seen = Look();
        if (seen == page) {
            return;
        }
        // 0 means no steady page and just keeps the wait going. With page 3 and via {1, 2}, a
        // steady 1 or 2 is waited out, while a steady 5 throws at once.
        if (seen != 0 && !via.count(seen)) {
            throw SessionError("waiting for page " + std::to_string(page) + ", saw " +
                               m_lastView.Describe() + SavedForLater(*m_lastImage, "unexpected"));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw SessionError("page " + std::to_string(page) + " did not come; last seen " +
                               (m_lastImage
                                    ? m_lastView.Describe() + SavedForLater(*m_lastImage, "last")
                                    : std::string("no window")));
        }
        std::this_thread::sleep_for(50ms);
    }
}

void WizardWindow::PressAccent(std::size_t index) {
    if (!m_window || index >= m_lastView.accentButtons.size()) {
        throw SessionError("no gold button " + std::to_string(index) + " on " +
                           m_lastView.Describe());
    }
    const Rect& button = m_lastView.accentButtons[index];
    // Button positions count from the picture's corner, so the window's place on the screen is
    // added.
    m_screen.Click(m_window->area.x + button.centreX(), m_window->area.y + button.centreY());
}

void WizardWindow::AcceptBox(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + Scaled(timeout);
    const auto box = [this]() -> std::optional<TopWindow> {
        // The box bears the same title as the window, so only a count of two or more shows it; the
        // last one listed is taken.
        const std::vector<TopWindow> windows = m_screen.FindWindows(kTitle);
        if (windows.size() < 2) {
            return std::nullopt;
        }
        return windows.back();
    };
    std::optional<TopWindow> shown;
    while (!(shown = box())) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw SessionError("no box came over the window");
        }
        std::this_thread::sleep_for(50ms);
    }
    for (;;) {
        // Return is sent again after ten looks 50 ms apart, about every half second, in case the
        // box missed it. The deadline covers both waiting for the box and closing it.
        m_screen.PressReturn(*shown);
        for (int look = 0; look < 10; ++look) {
            if (!box()) {
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw SessionError("the box did not go on Return");
        }
    }
}

std::string WizardWindow::SavedForLater(const Image& image, const std::string& name) const {
    fs::create_directories(m_pictures);
    const fs::path file = m_pictures / (name + "-seen.png");
    SavePng(image, file);
    return " (picture: " + file.string() + ")";
}
