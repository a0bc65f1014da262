#include "network_poll.h"

#include <chrono>
#include <exception>

#include "https_client.h"
#include "my_frame.h"

NetworkPoll::NetworkPoll(wxWindow* page, MyFrame* frame)
    : m_page(page), m_frame(frame), m_request(page) {}

void NetworkPoll::Tick() {
    // The answer would change nothing while the window waits for TRY AGAIN; asking would only
    // hold the window up to the time-out.
    if (m_frame->returnOnlyOnTryAgain) {
        return;
    }
    m_request.Start<bool>(
        [address = m_frame->verLink,
         options = HttpsOptions{m_frame->extraCaFile, std::chrono::seconds(5)}] {
            try {
                HttpsGetHead(address, options);
                return true;
            } catch (const std::exception&) {
                // Silent by design: the page stays and polls again at the next tick.
                return false;
            }
        },
        [this](bool answered) {
            if (!answered || !m_page->IsShown()) {
                return;
            }
            try {
                m_frame->ShowPage(m_frame->networkErrorPage);
            } catch (const std::exception&) {
                // As silent as a failed request.
            }
        });
}
