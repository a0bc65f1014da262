// Start-up seen from outside, as a user sees it: the real program is started as a new process
// (a home folder of its own, the pictures in its working folder), and so is a bare frame of the
// same size that paints the START button's colour; for each, the time from the start until
// the X server's pixels show that colour where START appears. The two take turns; the medians
// are compared. A first run of each, not counted, finds where START appears and warms the
// caches.
//   startup_pixels_bench [--runs 15]
//   startup_pixels_bench --wine PROGRAM.exe BARE.exe [--runs 7]
// With --wine the two are Windows programs, each started by `wine` in the prefix WINEPREFIX
// names (a prepared one: scripts/wine-prefix copy). Wine's server is started first and kept
// for the whole run, so each start pays what a user's start pays once Wine is up.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "child_process.h"
#include "temp_dir.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned long kStartRed = 0xED, kStartGreen = 0xB7, kStartBlue = 0x1E;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using Image = std::unique_ptr<XImage, ImageDestroyer>;

int Shift(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

bool IsStartColour(const XImage& image, int x, int y) {
    const unsigned long p = XGetPixel(const_cast<XImage*>(&image), x, y);
    return ((p & image.red_mask) >> Shift(image.red_mask)) == kStartRed &&
           ((p & image.green_mask) >> Shift(image.green_mask)) == kStartGreen &&
           ((p & image.blue_mask) >> Shift(image.blue_mask)) == kStartBlue;
}

// Wine's server, kept running across the starts (a server that ends with the last program
// would make every start boot the prefix again), and stopped at the end.
class WineServer {
  public:
    WineServer() {
        if (RunTimed({"wineserver", "-p"}).exitStatus != 0) {
            throw std::runtime_error("wineserver -p failed");
        }
    }
    ~WineServer() { RunTimed({"wineserver", "-k"}); }
    WineServer(const WineServer&) = delete;
    WineServer& operator=(const WineServer&) = delete;
};

class ScreenPixels {
  public:
    ScreenPixels() : m_display(XOpenDisplay(nullptr)) {
        if (!m_display) {
            throw std::runtime_error("no X display");
        }
    }

    Image Grab(int x, int y, int width, int height) const {
        return Image(XGetImage(m_display.get(), DefaultRootWindow(m_display.get()), x, y,
                               static_cast<unsigned>(width), static_cast<unsigned>(height),
                               AllPlanes, ZPixmap));
    }

    int width() const { return DisplayWidth(m_display.get(), DefaultScreen(m_display.get())); }
    int height() const { return DisplayHeight(m_display.get(), DefaultScreen(m_display.get())); }

  private:
    std::unique_ptr<Display, DisplayCloser> m_display;
};

// Where a row of START's colour shows on the whole screen: the middle of a run long enough
// that no picture's pixels make it by chance.
bool FindStart(const ScreenPixels& screen, int& atX, int& atY) {
    const Image image = screen.Grab(0, 0, screen.width(), screen.height());
    if (!image) {
        return false;
    }
    constexpr int kRun = 24;
    for (int y = 0; y < image->height; ++y) {
        int run = 0;
        for (int x = 0; x < image->width; ++x) {
            run = IsStartColour(*image, x, y) ? run + 1 : 0;
            if (run == kRun) {
                atX = x - kRun / 2;
                atY = y;
                return true;
            }
        }
    }
    return false;
}

// A few pixels around the spot, all of START's colour.
bool ShowsStart(const ScreenPixels& screen, int x, int y) {
    const Image image = screen.Grab(x - 4, y, 9, 1);
    if (!image) {
        return false;
    }
    for (int i = 0; i < 9; ++i) {
        if (!IsStartColour(*image, i, 0)) {
            return false;
        }
    }
    return true;
}

struct Run {
    double seconds = 0;     // start to the colour on the screen
    double cpuSeconds = 0;  // the program's processor time until it was stopped
};

template <typename Shown>
Run TimeUntil(const std::vector<std::string>& command, Shown shown) {
    const std::string& program = command.back();
    const auto start = Clock::now();
    ChildProcess child(command);
    const auto limit = start + std::chrono::seconds(60);
    while (!shown()) {
        ChildEnd early;
        if (child.Ended(early)) {
            throw std::runtime_error(program + " ended before it showed START's colour");
        }
        if (Clock::now() > limit) {
            throw std::runtime_error(program + " showed no START colour within 60 s");
        }
        // The X server serves the program too; asking it without a pause would slow both.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    child.Signal(SIGTERM);
    run.cpuSeconds = child.Wait().cpuSeconds;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const bool wine = argc >= 4 && std::string(argv[1]) == "--wine";
    const std::uint64_t runs = NumberOption(argc, argv, "runs", wine ? 7 : 15);
    try {
        // As a user starts it from a folder of its own: the pictures beside it, its own home.
        // Made first, so that Wine's server has ended before the folder goes.
        TempDir home, cwd;
        std::vector<std::string> bare, program;
        std::unique_ptr<WineServer> server;
        if (wine) {
            if (!std::getenv("WINEPREFIX")) {
                throw std::runtime_error("--wine needs WINEPREFIX");
            }
            program = {"wine", fs::absolute(argv[2]).string()};
            bare = {"wine", fs::absolute(argv[3]).string()};
            server = std::make_unique<WineServer>();
        } else {
            const fs::path dir = fs::canonical("/proc/self/exe").parent_path();
            bare = {(dir / "bare_frame").string()};
            program = {(dir.parent_path() / "app" / "coordinator-updater").string()};
        }
        setenv("HOME", home.path().c_str(), 1);
        fs::create_directory_symlink(UPDATER_IMG_DIR, cwd.path() / "img");
        fs::current_path(cwd.path());
        const ScreenPixels screen;

        int x = 0, y = 0;
        TimeUntil(program, [&] { return FindStart(screen, x, y); });
        const auto gone = [&] {
            const auto limit = Clock::now() + std::chrono::seconds(30);
            while (ShowsStart(screen, x, y) && Clock::now() < limit) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        gone();
        TimeUntil(bare, [&] { return ShowsStart(screen, x, y); });
        gone();

        std::vector<double> programTimes, bareTimes, programCpu, bareCpu;
        const auto one = [&](const std::vector<std::string>& which, std::vector<double>& times,
                             std::vector<double>& cpu) {
            const Run run = TimeUntil(which, [&] { return ShowsStart(screen, x, y); });
            times.push_back(run.seconds);
            cpu.push_back(run.cpuSeconds);
            gone();
        };
        for (std::uint64_t r = 0; r < runs; ++r) {
            if (r % 2 == 0) {
                one(bare, bareTimes, bareCpu);
                one(program, programTimes, programCpu);
            } else {
                one(program, programTimes, programCpu);
                one(bare, bareTimes, bareCpu);
            }
        }
        const double p = Median(programTimes), b = Median(bareTimes);
        std::printf(
            "start to START's colour on the screen%s, median of %llu alternated: program %.3f "
            "s, bare frame %.3f s, ratio %.2f (goal <= %s); processor time %.3f s against %.3f "
            "s, ratio %.2f\n",
            wine ? " under Wine" : "", static_cast<unsigned long long>(runs), p, b, p / b,
            wine ? "1.20" : "1.10", Median(programCpu), Median(bareCpu),
            Median(programCpu) / Median(bareCpu));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
