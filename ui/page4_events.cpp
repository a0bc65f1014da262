#include "page4_events.h"

#include "my_frame.h"
#include "notifier.h"
#include "page4.h"
#include "ui_bridge.h"

Page4Events::Page4Events(Page4* page) : m_page(page), m_link(WindowLink::For(page)) {}

void Page4Events::WaitingForOtherCopy(bool waiting) {
    m_link->Post([page = m_page, waiting] { page->ShowWaitingForOtherCopy(waiting); });
}

void Page4Events::InstallationWhole() {
    m_link->Post([page = m_page] { page->frame->restorePending = false; });
}

bool Page4Events::Abandoned() const {
    // The page goes with the window, by CANCEL or any other close.
    return m_link->Gone();
}

void Page4Events::ResetGaugeProgress(std::uint64_t range) {
    m_link->Post(
        [page = m_page, range] { page->ResetGaugeProgress(static_cast<std::int64_t>(range)); });
}

void Page4Events::SetGaugeProgress(std::uint64_t amount) {
    m_pending->bytes += amount;
    if (m_pending->posted.exchange(true)) {
        return;
    }
    m_link->Post([page = m_page, pending = m_pending] {
        // Cleared before taking the bytes: whatever arrives after this line is posted anew or
        // taken below, never left behind.
        pending->posted = false;
        const std::uint64_t bytes = pending->bytes.exchange(0);
        if (bytes != 0) {
            page->SetGaugeProgress(static_cast<std::int64_t>(bytes));
        }
    });
}

void Page4Events::NetworkError() {
    // Both in one call on the UI thread, so the worker never writes to the window and the
    // error pages find 4 as their return page.
    m_link->Post([page = m_page] {
        page->frame->networkErrorPage = 4;
        Notifications().Raise("networkError");
    });
}

void Page4Events::LocalFailure(LocalFault kind, const std::string& cause) {
    m_link->Post([page = m_page, kind, cause] { page->frame->ShowLocalFault(kind, cause); });
}

void Page4Events::NewerReleaseInstalled() {
    m_link->Post([page = m_page] { page->frame->ShowPage(2); });
}

void Page4Events::ShowReadyPage() {
    m_link->Post([page = m_page] { page->frame->ShowPage(5); });
}
