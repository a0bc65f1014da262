#include "updater_session.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "https_client.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kTitle = "TEVAL EU Coordinator Update Tool";

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ChildProcess::Options ServiceOptions(const SessionPaths& paths, const std::string& root,
                                     const fs::path& logDir) {
    ChildProcess::Options o;
    o.program = paths.service;
    o.args = {"--root", (paths.catalogue / "roots" / root).string(),
              "--cert", (paths.certs / "server.pem").string(),
              "--key",  (paths.certs / "server.key").string(),
              "--port", std::to_string(paths.port)};
    o.pipeStdout = true;
    o.stderrFile = logDir / ("service-" + root + ".log");
    return o;
}

// The updater's environment: nothing of ours leaks in, no proxy least of all, since the
// service is on loopback. The locale names no language, so the window speaks English.
std::vector<std::string> UpdaterEnvironment(const std::string& display, const fs::path& home) {
    std::vector<std::string> env = {"HOME=" + home.string(), "DISPLAY=" + display, "LC_ALL=C.UTF-8",
                                    "NO_AT_BRIDGE=1", "GDK_BACKEND=x11"};
    if (const auto path = InheritedVariable("PATH")) {
        env.push_back(*path);
    }
    return env;
}

ChildProcess::Options UpdaterOptions(const SessionPaths& paths, const std::string& display,
                                     const fs::path& home, const fs::path& work) {
    const fs::path resources = work / "resources";
    fs::create_directories(resources);
    if (!paths.images.empty()) {
        fs::copy(paths.images, resources / "img", fs::copy_options::recursive);
    }
    fs::create_directories(home);
    ChildProcess::Options o;
    o.program = paths.updater;
    o.env = UpdaterEnvironment(display, home);
    o.workingDir = resources;
    o.stdoutFile = work / "updater.out";
    o.stderrFile = work / "updater.err";
    return o;
}

}  // namespace

ServiceProcess::ServiceProcess(const SessionPaths& paths, const std::string& catalogueRoot,
                               const fs::path& logDir)
    : m_paths(paths),
      m_caFile(paths.certs / "ca.pem"),
      m_process(ServiceOptions(paths, catalogueRoot, logDir)) {
    // It prints its port once it listens.
    if (!m_process.ReadLine(20s)) {
        throw SessionError("the update service did not start on port " +
                           std::to_string(paths.port) + ": " +
                           Slurp(logDir / ("service-" + catalogueRoot + ".log")));
    }
}

std::string ServiceProcess::Control(const std::string& pathAndQuery) const {
    HttpsOptions options;
    options.extraCaFile = m_caFile.string();
    options.timeout = 10s;
    return HttpsGet("https://localhost:" + std::to_string(m_paths.port) + pathAndQuery, options);
}

UpdaterSession::UpdaterSession(const SessionPaths& paths, const std::string& display,
                               const fs::path& home, const fs::path& work, const fs::path& pictures)
    : m_work(work),
      m_pictures(pictures),
      m_home(home),
      m_screen(display),
      m_app(UpdaterOptions(paths, display, home, work)) {}

fs::path UpdaterSession::installDir() const {
    return m_home / "Teval" / "nV420Updater";
}

std::string UpdaterSession::WaitForWindow(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!(m_window = m_screen.FindWindow(kTitle))) {
        if (std::chrono::steady_clock::now() > deadline || m_app.WaitForExit(0s)) {
            throw SessionError("the window did not appear\n" + Output());
        }
        std::this_thread::sleep_for(100ms);
    }
    return m_window->title;
}

std::optional<Image> UpdaterSession::Capture() {
    // The window may have gone (the program ended); look it up again each time.
    m_window = m_screen.FindWindow(kTitle);
    if (!m_window) {
        return std::nullopt;
    }
    return m_screen.Capture(m_window->area);
}

void UpdaterSession::WaitForPage(int page, const std::set<int>& via, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int previous = -1;
    for (;;) {
        std::optional<Image> image = Capture();
        if (image) {
            const PageView view = ReadPage(*image);
            // A page counts once two looks in a row agree, so that a half-painted change
            // between two pages is not taken for a third one.
            if (view.page != 0 && view.page == previous) {
                if (m_seen.empty() || m_seen.back() != view.page) {
                    m_seen.push_back(view.page);
                }
                m_lastView = view;
                m_lastImage = image;
                if (view.page == page) {
                    return;
                }
                if (!via.count(view.page)) {
                    throw SessionError("waiting for page " + std::to_string(page) + ", saw " +
                                       view.Describe() + SavedForLater(*image, "unexpected") +
                                       "\n" + Output());
                }
            }
            previous = view.page;
            m_lastImage = std::move(image);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::string seen = "nothing";
            if (m_lastImage) {
                seen = ReadPage(*m_lastImage).Describe() + SavedForLater(*m_lastImage, "last");
            }
            throw SessionError("page " + std::to_string(page) + " did not come; last seen " + seen +
                               "\n" + Output());
        }
        std::this_thread::sleep_for(100ms);
    }
}

std::string UpdaterSession::SavedForLater(const Image& image, const std::string& name) const {
    fs::create_directories(m_pictures);
    const fs::path file = m_pictures / (name + "-seen.png");
    SavePng(image, file);
    return " (picture: " + file.string() + ")";
}

void UpdaterSession::PressAccent(std::size_t index) {
    if (!m_window || index >= m_lastView.accentButtons.size()) {
        throw SessionError("no gold button " + std::to_string(index) + " on " +
                           m_lastView.Describe());
    }
    const Rect& button = m_lastView.accentButtons[index];
    m_screen.Click(m_window->area.x + button.centreX(), m_window->area.y + button.centreY());
}

void UpdaterSession::SaveScreenshot(const fs::path& file) {
    if (std::optional<Image> image = Capture()) {
        SavePng(*image, file);
    }
}

std::string UpdaterSession::Output() const {
    return "updater standard output:\n" + Slurp(m_work / "updater.out") +
           "updater standard error:\n" + Slurp(m_work / "updater.err");
}
