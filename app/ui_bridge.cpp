#include "ui_bridge.h"

#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace {

// A closed top-level window lives on until the next idle time; work for it is pointless then.
bool IsClosing(wxWindow* window) {
    return window->IsBeingDeleted() ||
           wxTheApp->IsScheduledForDestruction(wxGetTopLevelParent(window));
}

}  // namespace

std::shared_ptr<WindowLink> WindowLink::For(wxWindow* window) {
    std::shared_ptr<WindowLink> link(new WindowLink(window));
    // The destroy event travels up from children too; only the window's own one counts. The
    // handler holds the link weakly, so a link nobody uses any more is freed at once.
    std::weak_ptr<WindowLink> weak = link;
    window->Bind(wxEVT_DESTROY, [weak, window](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == window) {
            if (const auto alive = weak.lock()) {
                alive->m_window = nullptr;
            }
        }
        event.Skip();
    });
    return link;
}

void WindowLink::Post(std::function<void()> fn) const {
    if (!wxTheApp) {
        return;
    }
    // The closure keeps the link alive until it has run, so the window check below is valid.
    wxTheApp->CallAfter([link = shared_from_this(), fn = std::move(fn)]() {
        if (link->m_window && !IsClosing(link->m_window)) {
            fn();
        }
    });
}
