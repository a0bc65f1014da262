#include "background_request.h"

#include <wx/utils.h>

#include <system_error>
#include <thread>

#include "ui_bridge.h"

BackgroundRequest::BackgroundRequest(wxWindow* owner) : m_owner(owner) {}

BackgroundRequest::~BackgroundRequest() = default;

bool BackgroundRequest::Launch(std::function<std::function<void()>()> work) {
    if (Waiting()) {
        return false;
    }
    m_focus = wxWindow::FindFocus();
    // Disabled windows drop input, as the owner of a modal dialog does; input is neither
    // handled now nor kept for later.
    m_inputOff = std::make_unique<wxWindowDisabler>();
    auto link = WindowLink::For(m_owner);
    try {
        // The thread holds only the link and its copies; `this` is used in the posted call,
        // which runs only while the owner, and so this object, still exists.
        std::thread([this, link, work]() {
            link->Post([this, take = work()] {
                End();
                take();
            });
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread, the answer is waited for here, as a blocking request would.
        const std::function<void()> take = work();
        End();
        take();
    }
    return true;
}

void BackgroundRequest::End() {
    m_inputOff.reset();
    if (wxWindow* focus = m_focus.get()) {
        focus->SetFocus();
    }
    m_focus = nullptr;
}
