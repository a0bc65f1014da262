#include "ui_bridge.h"

#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <unordered_map>

namespace {

// A closed top-level window lives on until the next idle time; work for it is pointless then.
bool IsClosing(wxWindow* window) {
    return window->IsBeingDeleted() ||
           wxTheApp->IsScheduledForDestruction(wxGetTopLevelParent(window));
}

// One link per window, so that its destroy handler is bound once however many threads are
// started for it. UI thread only.
std::unordered_map<wxWindow*, std::weak_ptr<WindowLink>>& Links() {
    static std::unordered_map<wxWindow*, std::weak_ptr<WindowLink>> links;
    return links;
}

}  // namespace

std::shared_ptr<WindowLink> WindowLink::For(wxWindow* window) {
    auto& links = Links();
    const auto known = links.find(window);
    if (known != links.end()) {
        if (auto link = known->second.lock()) {
            return link;
        }
        std::shared_ptr<WindowLink> link(new WindowLink(window));
        known->second = link;
        return link;
    }
    std::shared_ptr<WindowLink> link(new WindowLink(window));
    links.emplace(window, link);
    // The destroy event travels up from children too; only the window's own one counts.
    window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == window) {
            auto& links = Links();
            if (const auto entry = links.find(window); entry != links.end()) {
                if (const auto alive = entry->second.lock()) {
                    alive->m_window = nullptr;
                    alive->m_gone = true;
                }
                links.erase(entry);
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
