/*
 * Runs the update service and the updater as child processes and lets a test wait for what the
 * updater shows. Paths and start options are turned into arguments, an environment and a working
 * folder before each child starts. A constructed ServiceProcess is already listening, whereas a
 * constructed UpdaterSession has only launched the program, so WaitForWindow comes next. Waiting
 * for pages and boxes is left to m_window, and failures come back with the updater's captured
 * output added.
 */
#include "updater_session.h"

#include <fstream>
#include <iterator>
#include <thread>

#include "https_client.h"
#include "time_scale.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened reads as empty, so an error message can still be built when a log
// is absent.
std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The root's name selects a folder under the catalogue's "roots" and also names the log. The
// ServiceProcess constructor spells that log name again for its error message, so the two must
// change together.
ChildProcess::Options ServiceOptions(const SessionPaths& paths, const std::string& root,
                                     const fs::path& logDir) {
    ChildProcess::Options o;
    o.program = paths.service;
    o.args = {"--root", (paths.catalogue / "roots" / root).string(),
              "--cert", (paths.certs / "server.pem").string(),
              "--key",  (paths.certs / "server.key").string(),
              "--port", std::to_string(paths.port),
              "--sign", paths.releaseKey().string()};
    // The constructor of ServiceProcess waits for a line on this pipe.
    o.pipeStdout = true;
    o.stderrFile = logDir / ("service-" + root + ".log");
    return o;
}

// The updater's environment: nothing of ours leaks in, no proxy least of all, since the
// service is on loopback. Wine takes the Windows user locale from LC_ALL as well, and reads it
// even where this machine has no such locale installed.
std::vector<std::string> UpdaterEnvironment(const std::string& display, const fs::path& home,
                                            const StartOptions& start) {
    std::vector<std::string> env = {"HOME=" + home.string(), "DISPLAY=" + display,
                                    "LC_ALL=" + start.locale, "NO_AT_BRIDGE=1", "GDK_BACKEND=x11"};
    // Needed under Wine above all: /usr/bin/env finds "wine" through this PATH.
    if (const auto path = InheritedVariable("PATH")) {
        env.push_back(*path);
    }
    // An empty prefix means a native run. Otherwise Wine's debug output is silenced, and mscoree
    // and mshtml are disabled so that setting up a prefix does not stop to offer Mono and Gecko.
    if (!start.winePrefix.empty()) {
        env.push_back("WINEPREFIX=" + start.winePrefix.string());
        env.push_back("WINEDEBUG=-all");
        env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
    }
    return env;
}

// Besides filling in the options, this creates the folders and copies the images, so the files are
// in place before the program starts. Give each session its own work folder: the copy does not
// overwrite existing files and throws on them, and two running sessions would share the same
// output files.
ChildProcess::Options UpdaterOptions(const SessionPaths& paths, const std::string& display,
                                     const fs::path& home, const fs::path& work,
                                     const StartOptions& start) {
    const fs::path resources = work / "resources";
    fs::create_directories(resources);
    if (!paths.images.empty()) {
        fs::copy(paths.images, resources / "img", fs::copy_options::recursive);
    }
    fs::create_directories(home);
    ChildProcess::Options o;
    if (start.winePrefix.empty()) {
        o.program = paths.updater;
    } else {
        o.program = "/usr/bin/env";
        o.args = {"wine", paths.updater.string()};
    }
    o.env = UpdaterEnvironment(display, home, start);
    // The images lie in "img" below this folder, where a relative path from the program finds
    // them.
    o.workingDir = resources;
    o.stdoutFile = work / "updater.out";
    o.stderrFile = work / "updater.err";
    return o;
}

}  // namespace

ServiceProcess::ServiceProcess(const SessionPaths& paths, const std::string& catalogueRoot,
                               const fs::path& logDir)
    : m_port(paths.port),
      m_caFile(paths.certs / "ca.pem"),
      m_process(ServiceOptions(paths, catalogueRoot, logDir)) {
    // It prints its port once it listens.
    if (!m_process.ReadLine(20s)) {
        throw SessionError("the update service did not start on port " +
                           std::to_string(paths.port) + ": " +
                           Slurp(logDir / ("service-" + catalogueRoot + ".log")));
    }
}

// The argument is appended straight after the port, so it must begin with a slash, as in
// "/_control/requests". The service's own CA file is passed along because its certificate is not
// from a public authority.
std::string ServiceProcess::Control(const std::string& pathAndQuery) const {
    HttpsOptions options;
    options.extraCaFile = m_caFile.string();
    options.timeout = 10s;
    return HttpsGet("https://localhost:" + std::to_string(m_port) + pathAndQuery, options);
}

UpdaterSession::UpdaterSession(const SessionPaths& paths, const std::string& display,
                               const fs::path& home, const fs::path& work, const fs::path& pictures,
                               const StartOptions& start)
    : m_work(work),
      m_window(display, pictures),
      m_app(UpdaterOptions(paths, display, home, work, start)) {}

// The title is looked for before the deadline is checked, so even a zero timeout gets one try.
std::string UpdaterSession::WaitForWindow(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + Scaled(timeout);
    for (;;) {
        if (const std::optional<std::string> title = m_window.Title()) {
            return *title;
        }
        // The zero wait only polls for an exit. A program that dies at startup is thus reported at
        // once instead of after the whole timeout.
        if (std::chrono::steady_clock::now() > deadline || m_app.WaitForExit(0s)) {
            throw SessionError("the window did not appear\n" + Output());
        }
        std::this_thread::sleep_for(100ms);
    }
}

// A SessionError is thrown again with the updater's output appended, since the window alone cannot
// tell why a page never came. Other exceptions pass through unchanged.
void UpdaterSession::WaitForPage(int page, const std::set<int>& via, std::chrono::seconds timeout) {
    try {
        m_window.WaitForPage(page, via, timeout);
    } catch (const SessionError& e) {
        throw SessionError(e.what() + std::string("\n") + Output());
    }
}

// Adds the output to a failure in the same way as WaitForPage.
void UpdaterSession::AcceptBox(std::chrono::seconds timeout) {
    try {
        m_window.AcceptBox(timeout);
    } catch (const SessionError& e) {
        throw SessionError(e.what() + std::string("\n") + Output());
    }
}

// Reads both files afresh on each call, so it works while the program runs and after it has ended.
// Text the program still holds in its own buffers is not included.
std::string UpdaterSession::Output() const {
    return "updater standard output:\n" + Slurp(m_work / "updater.out") +
           "updater standard error:\n" + Slurp(m_work / "updater.err");
}
