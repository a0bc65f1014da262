// The window stays live during a download: a 30 ms timer on the UI thread keeps firing on time
// while the real page 4 downloads at full loopback speed and its worker posts progress.
//   ui_live_bench [--mib 512]
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "bench_support.h"
#include "my_frame.h"
#include "page4.h"
#include "page5.h"
#include "temp_dir.h"
#include "test_certs.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPeriodMs = 30;

}  // namespace

// Builds two archives, serves them locally and lets page 4 fetch them while a timer records how
// late its ticks come. All wx work and the timer's handler run on this thread, so the handler
// shares the local variables without a lock.
int main(int argc, char** argv) {
    const std::uint64_t mib = NumberOption(argc, argv, "mib", 512);
    TempDir home;
    TempDir cwd;
    const fs::path root = home.path() / "service";
    const fs::path work = home.path() / "work";
    fs::create_directories(work / "files");
    fs::create_directories(work / "intermediate");
    // The shift turns MiB into bytes: 512 becomes 536,870,912. This file makes up nearly all of
    // the download; the other archive holds just 4096 bytes of content.
    WriteGeneratedFile(work / "files" / "firmware.bin", mib << 20, 1, false);
    WriteGeneratedFile(work / "intermediate" / "part.bin", 4096, 2, true);
    fs::create_directories(root / "dl");
    ZipDirectoryEntry(work, "files", root / "dl" / "files.zip", true);
    ZipDirectoryEntry(work, "intermediate", root / "dl" / "intermediate.zip", false);
    fs::remove_all(work);
    const auto service = StartLocalService(root);

    // The home folder, working folder and img link are in place before wx starts and the frame is
    // built, so start-up sees the temporary folders instead of the user's.
    setenv("HOME", home.path().c_str(), 1);
    fs::current_path(cwd.path());
    fs::create_directory_symlink(UPDATER_IMG_DIR, cwd.path() / "img");
    wxApp::SetInstance(new wxApp);
    // A count of 1 shows wx the program name alone and keeps --mib away from its own option
    // handling.
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv)) {
        std::fprintf(stderr, "cannot start wx\n");
        return 1;
    }
    wxInitAllImageHandlers();
    auto* frame = new MyFrame;
    frame->Show(true);
    // The addresses, certificate file and time-out must be set before ShowPage(4) below starts the
    // page.
    frame->nV420PackageVersion = "0106";
    frame->IntermediateUrl = service->base() + "/dl/intermediate.zip";
    frame->nV420PackageUrl = service->base() + "/dl/files.zip";
    frame->extraCaFile = TestHttpsOptions().extraCaFile;
    frame->page4->downloadTimeout = TestHttpsOptions().timeout;
    frame->page4->downloadPause = std::chrono::milliseconds(0);

    std::vector<double> lateMs;
    Clock::time_point last = Clock::now();
    std::optional<Clock::time_point> firstBytes;
    std::int64_t firstValue = 0;
    std::optional<Clock::time_point> gaugeFull;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const Clock::time_point now = Clock::now();
        Page4* page = frame->page4;
        // Only ticks while the large archive arrives count; before it, and while the service
        // reads it from disk, the UI thread has nothing to do.
        if (page->gauge_value > page->gauge->GetRange() / 100 && !gaugeFull) {
            // Lateness is the gap since the previous tick less the period: a gap of 42 ms counts
            // as 12, and one of 28 ms as 0 instead of -2.
            lateMs.push_back(std::max(
                0.0, std::chrono::duration<double, std::milli>(now - last).count() - kPeriodMs));
            if (!firstBytes) {
                firstBytes = now;
                firstValue = page->gauge_value;
            }
            if (page->gauge_value >= page->gauge->GetRange()) {
                gaugeFull = now;
            }
        }
        // Updated on uncounted ticks too, so the first counted gap spans one period and not the
        // whole wait before it.
        last = now;
        // Either outcome must end the loop: page 5 after success, or a network error on page 4.
        // This comes after the gauge check, so the last tick can still record a full gauge.
        if (frame->page5->IsShown() || frame->networkErrorPage == 4) {
            wxTheApp->ExitMainLoop();
        }
    });
    timer.Start(kPeriodMs);
    frame->ShowPage(4);
    wxTheApp->MainLoop();
    timer.Stop();
    // Requiring gaugeFull also guarantees firstBytes, which the same branch sets earlier, so both
    // can be dereferenced below.
    const bool ok = frame->page5->IsShown() && gaugeFull;
    // Read before Destroy, since the gauge goes with the frame.
    const std::int64_t range = frame->page4->gauge->GetRange();
    frame->Destroy();
    wxEntryCleanup();
    if (!ok) {
        std::fprintf(stderr, "the update did not reach page 5\n");
        return 1;
    }
    // The gauge's own pace shows whether the UI thread kept up with the posted progress.
    const double seconds = std::chrono::duration<double>(*gaugeFull - *firstBytes).count();
    // Counts only what arrived after the first counted tick, to match the time span: from 10 MiB
    // to a range of 512 MiB gives 502.
    const double filledMib = static_cast<double>(range - firstValue) / (1 << 20);
    std::printf(
        "UI timer during a %llu MiB download (gauge filled at %.0f MiB/s, %zu ticks): "
        "delay p50 %.1f ms, p99 %.1f ms, max %.1f ms (goal p99 <= 50)\n",
        static_cast<unsigned long long>(mib), filledMib / seconds, lateMs.size(),
        Percentile(lateMs, 0.5), Percentile(lateMs, 0.99), Percentile(lateMs, 1.0));
    return 0;
}
