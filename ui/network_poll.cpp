#include "network_poll.h"

#include <chrono>
#include <exception>

#include "https_client.h"
#include "my_frame.h"

void PollServiceAndReturn(MyFrame& frame) {
    // The answer would change nothing while the window waits for TRY AGAIN; asking would only
    // hold the window up to the time-out.
    if (frame.returnOnlyOnTryAgain) {
        return;
    }
    try {
        HttpsGetHead(frame.verLink, HttpsOptions{frame.extraCaFile, std::chrono::seconds(5)});
        frame.ShowPage(frame.networkErrorPage);
    } catch (const std::exception&) {
        // Silent by design: the page stays and polls again at the next tick.
    }
}
