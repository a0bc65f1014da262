#include "network_poll.h"

#include <chrono>
#include <exception>

#include "https_client.h"
#include "my_frame.h"

void PollServiceAndReturn(MyFrame& frame) {
    try {
        HttpsGetHead(frame.verLink, HttpsOptions{frame.extraCaFile, std::chrono::seconds(5)});
        if (!frame.returnOnlyOnTryAgain) {
            frame.ShowPage(frame.networkErrorPage);
        }
    } catch (const std::exception&) {
        // Silent by design: the page stays and polls again at the next tick.
    }
}
