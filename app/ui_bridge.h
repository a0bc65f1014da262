// The one way a background thread reaches a window.
//
// A WindowLink is made on the UI thread for one window and handed to the thread as a
// shared_ptr. The thread calls Post with the work to do; the work runs later on the UI thread,
// in the order of posting, and only while the window still exists and is not being closed.
// The thread itself never touches the window, its fields or a wxWeakRef to it.
//
//     auto link = WindowLink::For(this);                    // UI thread
//     std::thread([link] { link->Post([] { ... }); }).detach();
#pragma once

#include <atomic>
#include <functional>
#include <memory>

class wxWindow;

class WindowLink : public std::enable_shared_from_this<WindowLink> {
  public:
    // UI thread only. The link forgets the window when the window is destroyed.
    static std::shared_ptr<WindowLink> For(wxWindow* window);

    // Any thread. `fn` runs on the UI thread if the window is still there by then; otherwise
    // it is dropped without being called.
    void Post(std::function<void()> fn) const;

    // Any thread: whether the window has been destroyed. A thread that waits for something
    // asks it, to stop waiting for a window nobody sees any more.
    bool Gone() const { return m_gone; }

  private:
    explicit WindowLink(wxWindow* window) : m_window(window) {}

    // Read and written on the UI thread only: by the posted closures and the destroy handler.
    wxWindow* m_window;
    std::atomic<bool> m_gone{false};
};
