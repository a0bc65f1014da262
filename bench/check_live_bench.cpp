// The window stays live while the check on page 2 waits on an update service that accepts the
// connection and never answers: another thread posts a call to the window every few
// milliseconds, as the download worker does, and each call's delay between its posting and its
// running on the UI thread is taken while the check waits.
//   check_live_bench [--seconds 10] [--period-ms 5]
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "environment_variable.h"
#include "my_frame.h"
#include "page2.h"
#include "page7.h"
#include "service_addresses.h"
#include "temp_dir.h"
#include "test_certs.h"
#include "ui_bridge.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    const auto seconds = std::chrono::seconds(NumberOption(argc, argv, "seconds", 10));
    const auto period = std::chrono::milliseconds(NumberOption(argc, argv, "period-ms", 5));
    TempDir home;
    TempDir cwd;
    const fs::path root = home.path() / "service";
    auto service = StartLocalService(root);
    const std::string host = service->host();
    Fault stall(FaultKind::StallHeaders);
    // Longer than the check's own 30-second wait, which the benchmark never reaches.
    stall.delay = std::chrono::minutes(5);

    SetEnv("HOME", home.path().u8string());
    fs::current_path(cwd.path());
    fs::copy(UPDATER_IMG_DIR, cwd.path() / "img", fs::copy_options::recursive);
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv)) {
        std::fprintf(stderr, "cannot start wx\n");
        return 1;
    }
    wxInitAllImageHandlers();
    auto* frame = new MyFrame;
    frame->Show(true);
    frame->serviceHost = host;
    frame->verLink = VersionAddress(host, frame->sysstr);
    frame->extraCaFile = TestCertificate("ca.pem");
    const std::string versionPath = frame->verLink.substr(frame->verLink.find('/', 8));
    service->AddFault(versionPath, stall);

    // Written and read on the UI thread only, by the posted calls and the timer below.
    std::vector<double> delaysMs;
    std::atomic<bool> posting{false};
    std::atomic<bool> postingDone{false};
    std::thread poster;
    const auto link = WindowLink::For(frame);
    Page2* const page2 = frame->page2;
    bool failed = false;

    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!posting && page2->CheckWaiting()) {
            posting = true;
            poster = std::thread([&, link] {
                const Clock::time_point end = Clock::now() + seconds;
                while (Clock::now() < end) {
                    const Clock::time_point posted = Clock::now();
                    link->Post([&, posted] {
                        const double ms =
                            std::chrono::duration<double, std::milli>(Clock::now() - posted)
                                .count();
                        if (page2->CheckWaiting()) {
                            delaysMs.push_back(ms);
                        }
                    });
                    std::this_thread::sleep_for(period);
                }
                postingDone = true;
            });
        }
        if (postingDone && service) {
            // The stalled connection ends with the service, and with it the check.
            service.reset();
        }
        if (!service && frame->page7->IsShown()) {
            wxTheApp->ExitMainLoop();
        }
        if (posting && !postingDone && !page2->CheckWaiting()) {
            failed = true;
            wxTheApp->ExitMainLoop();
        }
    });
    watch.Start(50);
    frame->ShowPage(2);
    wxTheApp->MainLoop();
    watch.Stop();
    if (poster.joinable()) {
        poster.join();
    }
    frame->Destroy();
    wxEntryCleanup();
    if (failed || delaysMs.empty()) {
        std::fprintf(stderr, "the check did not wait for the stalled service\n");
        return 1;
    }
    std::printf(
        "UI thread serving posted calls while the check waits on a stalled service "
        "(%zu calls, one every %lld ms, over %lld s): delay p50 %.2f ms, p99 %.2f ms, "
        "max %.2f ms (goal p99 <= 100)\n",
        delaysMs.size(), static_cast<long long>(period.count()),
        static_cast<long long>(seconds.count()), Percentile(delaysMs, 0.5),
        Percentile(delaysMs, 0.99), Percentile(delaysMs, 1.0));
    return 0;
}
