// How much later the main window appears than a bare frame of the same size: each run starts
// this program again as a child that builds either window and reports, at the first paint of
// page 1 (or of the bare frame) in the mapped window, how long it took since the parent
// started it, and how much processor time the child had used by then. The two kinds take
// turns; the medians are compared. On a busy machine the processor times are the steadier
// figure, since waiting for a core does not count in them.
//   startup_bench [--runs 7]
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench_support.h"
#include "my_frame.h"
#include "page1.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// CLOCK_MONOTONIC is the same clock in every process of the machine.
double MonotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Seconds since the parent started the child: wx is running, the window is built, and it has
// been painted for the first time.
struct Times {
    double wxStarted = 0;
    double built = 0;
    double painted = 0;
    double cpu = 0;  // the child's processor time at its first paint
};

double ProcessCpuSeconds() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// The child: builds one window, and at its first paint writes its Times.
int RunChild(const std::string& kind, double started, char* argv0) {
    TempDir home;
    TempDir cwd;
    setenv("HOME", home.path().c_str(), 1);
    fs::current_path(cwd.path());
    fs::create_directory_symlink(UPDATER_IMG_DIR, cwd.path() / "img");
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv0, nullptr};
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "cannot start wx\n");
        return 1;
    }
    Times times;
    times.wxStarted = MonotonicSeconds() - started;
    const auto report = [started, &times](wxPaintEvent&) {
        times.painted = MonotonicSeconds() - started;
        times.cpu = ProcessCpuSeconds();
        std::printf("%.6f %.6f %.6f %.6f\n", times.wxStarted, times.built, times.painted,
                    times.cpu);
        std::fflush(stdout);
        // Nothing else is measured, and tearing the window down would only cost time.
        std::_Exit(0);
    };
    if (kind == "bare") {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize(615, 460));
        frame->Bind(wxEVT_PAINT, report);
        frame->Centre();
        times.built = MonotonicSeconds() - started;
        frame->Show(true);
    } else {
        // As the program's start does.
        wxInitAllImageHandlers();
        auto* frame = new MyFrame;
        frame->page1->Bind(wxEVT_PAINT, report);
        times.built = MonotonicSeconds() - started;
        frame->Show(true);
    }
    wxTheApp->MainLoop();
    std::fprintf(stderr, "the window was never painted\n");
    return 1;
}

Times RunOnce(const std::string& self, const std::string& kind) {
    char started[64];
    std::snprintf(started, sizeof started, "%.6f", MonotonicSeconds());
    const std::string command = "'" + self + "' --child " + kind + " --started " + started;
    FILE* child = popen(command.c_str(), "r");
    if (!child) {
        throw std::runtime_error("cannot start " + command);
    }
    Times times;
    const int read = std::fscanf(child, "%lf %lf %lf %lf", &times.wxStarted, &times.built,
                                 &times.painted, &times.cpu);
    if (pclose(child) != 0 || read != 4) {
        throw std::runtime_error("the " + kind + " window did not report its first paint");
    }
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 3 < argc; ++i) {
        if (std::string(argv[i]) == "--child") {
            return RunChild(argv[i + 1], std::stod(argv[i + 3]), argv[0]);
        }
    }
    const std::uint64_t runs = NumberOption(argc, argv, "runs", 7);
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<Times> bare, window;
    try {
        for (std::uint64_t r = 0; r < runs; ++r) {
            bare.push_back(RunOnce(self, "bare"));
            window.push_back(RunOnce(self, "window"));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const auto median = [](const std::vector<Times>& runs, double Times::*field) {
        std::vector<double> values;
        for (const Times& t : runs) {
            values.push_back(t.*field);
        }
        return Median(values);
    };
    for (const auto& [name, runsOf] : {std::pair{"main window", &window}, {"bare frame", &bare}}) {
        std::printf(
            "  %-12s wx started %.3f s, built %.3f s, first paint %.3f s, processor time %.3f "
            "s\n",
            name, median(*runsOf, &Times::wxStarted), median(*runsOf, &Times::built),
            median(*runsOf, &Times::painted), median(*runsOf, &Times::cpu));
    }
    const double w = median(window, &Times::painted), b = median(bare, &Times::painted);
    const double wCpu = median(window, &Times::cpu), bCpu = median(bare, &Times::cpu);
    std::printf(
        "first paint after start, median of %llu: main window %.3f s, bare frame %.3f s, "
        "ratio %.2f (goal <= 1.20); processor time ratio %.2f\n",
        static_cast<unsigned long long>(runs), w, b, w / b, wCpu / bCpu);
    return 0;
}
