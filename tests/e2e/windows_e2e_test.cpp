// The Windows program from the outside: run under Wine in a prefix of its own, clicked through
// in an X server of its own against the local update service (a program of this machine, on
// loopback) serving the Windows catalogue, and "C:\Teval\nV420Updater" compared byte for byte
// with the catalogue afterwards.
//
// The Windows build is named at run time: E2E_WINDOWS_BUILD is its build folder, configured with
// the demo settings, so it holds the program, the test certificates and the Windows catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "install_tree.h"
#include "page_reader.h"
#include "temp_dir.h"
#include "time_scale.h"
#include "updater_session.h"
#include "windows_build.h"
#include "wine_prefix.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kTitle = "TEVAL EU Coordinator Update Tool";
const std::string kDriver = "CP210x_VCP_Windows";
const std::string kNonAsciiDriver = u8"Sterownik-\u017c";  // the non-ascii-driver catalogue's

// An entry of the install directory as one release of the catalogue has it unpacked. On
// Windows every archive is deleted once it is unpacked, "update.zip" included. "releaseSerial"
// is the serial the catalogue of the release is signed with, its number.
struct Part {
    std::string name;
    int release;
};

const std::string kSerial = "releaseSerial";

std::vector<Part> Release(int r) {
    return {{r == 1 ? "CoordinatorUpgrade-1.0.exe" : "CoordinatorUpgrade-1.1.exe", r},
            {"files", r},
            {"intermediate", r},
            {kDriver, r}};
}

// `parts` with each of `changes` in place of the part of its name, or added beside them.
std::vector<Part> With(std::vector<Part> parts, const std::vector<Part>& changes) {
    for (const Part& change : changes) {
        const auto same = std::find_if(parts.begin(), parts.end(),
                                       [&](const Part& p) { return p.name == change.name; });
        if (same == parts.end()) {
            parts.push_back(change);
        } else {
            *same = change;
        }
    }
    return parts;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
    return text;
}

// One run of the Windows program: its own prefix, trusting the test CA when `trustCa` says so,
// its own X server.
class WindowsRun {
  public:
    WindowsRun(const fs::path& dir, bool trustCa)
        : m_paths(WindowsPaths()),
          m_prefix(dir / "prefix", trustCa ? std::vector<fs::path>{m_paths.certs / "ca.pem"}
                                           : std::vector<fs::path>{}),
          m_x(dir / "xvfb.log"),
          m_dir(dir) {}

    const SessionPaths& paths() const { return m_paths; }
    const fs::path& prefix() const { return m_prefix.path(); }
    std::string display() const { return m_x.display(); }
    fs::path install() const { return m_prefix.DriveC() / "Teval" / "nV420Updater"; }

    void Lay(const std::vector<Part>& parts, const fs::path& where) const {
        fs::create_directories(where);
        for (const Part& part : parts) {
            if (part.name == kSerial) {
                std::ofstream(where / kSerial, std::ios::binary) << part.release << "\n";
            } else {
                CopyEntry(m_paths.catalogue / "unpacked" / std::to_string(part.release) / part.name,
                          where / part.name);
            }
        }
    }

    std::unique_ptr<UpdaterSession> Start(const std::string& name,
                                          const std::string& locale = "C.UTF-8") {
        // Pictures of a failure are kept beside the test, after its temporary folder has gone.
        const fs::path pictures = fs::current_path() / "e2e-pictures" / ("windows-" + name);
        fs::remove_all(pictures);
        StartOptions start;
        start.locale = locale;
        start.winePrefix = m_prefix.path();
        return std::make_unique<UpdaterSession>(m_paths, m_x.display(), m_dir / "home",
                                                m_dir / ("run-" + name), pictures, start);
    }

  private:
    SessionPaths m_paths;
    WinePrefix m_prefix;
    PrivateXServer m_x;
    fs::path m_dir;
};

// Nothing but the background picture in the corner where the language choice stands on other
// systems.
bool LanguageChoiceCornerIsBare(const Image& window) {
    for (int y = window.height() * 3 / 4; y < window.height() - 4; y += 3) {
        for (int x = window.width() * 3 / 4; x < window.width() - 4; x += 3) {
            const Rgb c = window.at(x, y);
            if (c.b < c.r + 60) {
                return false;
            }
        }
    }
    return true;
}

struct Step {
    enum Kind { See, Press, Linger } kind;
    int page = 0;
    std::set<int> via;
};

Step See(int page, std::set<int> via) {
    return {Step::See, page, std::move(via)};
}
Step Press() {
    return {Step::Press, 0, {}};
}
// Longer than the launcher's pause before it closes the window, with room for a slow machine:
// a launcher that accepted the tool would have started it and closed the window by then.
Step Linger() {
    return {Step::Linger, 0, {}};
}

// Flips one byte of the installed update tool's code, past its headers, where its signature's
// hash covers it.
void BreakSignature(const fs::path& tool) {
    std::string bytes = ReadFile(tool);
    bytes.at(0x800) = static_cast<char>(bytes.at(0x800) ^ 0x01);
    WriteFile(tool, bytes);
}

struct Road {
    const char* name;
    const char* catalogue;
    // The prefix trusts the test CA, which the launcher's signature check needs. Without it
    // the service is still reached, through the CA file the program was built with.
    bool trustCa;
    std::vector<Part> installed;
    bool brokenTool;          // the installed tool's signature no longer fits it
    std::vector<Step> steps;  // after START
    std::vector<Part> expected;
    bool toolStarted;  // NEXT started the demo tool and the window closed
    std::vector<std::string> archiveRequests;
};

std::vector<std::string> Fetches(const std::vector<std::string>& archives) {
    std::vector<std::string> requests;
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& a : archives) {
            requests.push_back("/downloads/" + a);
        }
    }
    return requests;
}

const Road kRoads[] = {
    {"FreshInstallThroughNextToTheStartedTool",
     "release-1",
     true,
     {},
     false,
     {See(3, {1, 2}), Press(), See(4, {3}), See(5, {4}), Press()},
     With(Release(1), {{kSerial, 1}}),
     true,
     Fetches({"1/" + kDriver + ".zip", "1/update.zip", "1/intermediate.zip", "1/files.zip"})},
    {"NewToolReplacesTheWholeInstallation",
     "release-2",
     false,
     Release(1),
     false,
     {See(3, {1, 2}), Press(), See(4, {3}), See(5, {4})},
     With(Release(2), {{kSerial, 2}}),
     false,
     Fetches({"2/" + kDriver + ".zip", "2/update.zip", "2/intermediate.zip", "2/files.zip"})},
    {"OnlyTheFirmwarePackageIsUpdated",
     "package-2",
     false,
     Release(1),
     false,
     {See(3, {1, 2}), Press(), See(4, {3}), See(5, {4})},
     With(Release(1), {{"files", 2}, {"intermediate", 2}, {kSerial, 2}}),
     false,
     Fetches({"2/intermediate.zip", "2/files.zip"})},
    {"OnlyTheDriverIsUpdatedWithoutPage3",
     "driver-2",
     false,
     Release(1),
     false,
     {See(4, {1, 2}), See(5, {4})},
     With(Release(1), {{kDriver, 2}, {kSerial, 2}}),
     false,
     Fetches({"2/" + kDriver + ".zip"})},
    // The driver's archive is unpacked under its directory's name, which is not ASCII, and
    // that directory's "version.txt" is found at the next check.
    {"DriverUnderANonAsciiNameIsUnpacked",
     "non-ascii-driver",
     false,
     Release(1),
     false,
     {See(4, {1, 2}), See(5, {4})},
     With(Release(1), {{kNonAsciiDriver, 2}, {kSerial, 2}}),
     false,
     Fetches({"2/sterownik.zip"})},
    {"DriverUnderANonAsciiNameIsFoundInstalled",
     "non-ascii-driver",
     false,
     With(Release(1), {{kNonAsciiDriver, 2}}),
     false,
     {See(5, {1, 2})},
     With(Release(1), {{kNonAsciiDriver, 2}}),
     false,
     {}},
    {"ToolWithABrokenSignatureIsNotStartedAndTheWindowStays",
     "release-1",
     true,
     Release(1),
     true,
     {See(5, {1, 2}), Press(), Linger(), See(5, {}), Press(), Linger(), See(5, {})},
     Release(1),
     false,
     {}},
};

void PrintTo(const Road& r, std::ostream* os) {
    *os << r.name;
}

class WindowsEndToEnd : public ::testing::TestWithParam<Road> {
  protected:
    TempDir m_dir;
};

TEST_P(WindowsEndToEnd, Road) {
    const Road& road = GetParam();
    WindowsRun run(m_dir.path(), road.trustCa);
    const ServiceProcess service(run.paths(), road.catalogue, m_dir.path());
    run.Lay(road.installed, run.install());
    const fs::path expected = m_dir.path() / "expected";
    run.Lay(road.expected, expected);
    if (road.brokenTool) {
        BreakSignature(run.install() / road.installed.front().name);
        BreakSignature(expected / road.installed.front().name);
    }

    const auto session = run.Start(road.name);
    try {
        const std::string title = session->WaitForWindow(60s);
        EXPECT_EQ(title, road.installed.empty() ? kTitle : kTitle + " v1.0");
        session->WaitForPage(1, {}, 60s);
        const std::optional<Image> page1 = session->Capture();
        ASSERT_TRUE(page1);
        EXPECT_TRUE(LanguageChoiceCornerIsBare(*page1)) << "the language choice is shown";
        session->PressAccent(0);  // START
        for (const Step& step : road.steps) {
            switch (step.kind) {
                case Step::See:
                    session->WaitForPage(step.page, step.via, 60s);
                    break;
                case Step::Press:
                    session->PressAccent(0);
                    break;
                case Step::Linger:
                    std::this_thread::sleep_for(Scaled(8s));
                    break;
            }
        }
    } catch (const SessionError& e) {
        FAIL() << e.what();
    }

    if (road.toolStarted) {
        // The launcher waits five seconds after starting the tool, then closes the window.
        const fs::path started = run.install() / "demo-tool-started.txt";
        const auto deadline = std::chrono::steady_clock::now() + Scaled(30s);
        while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(fs::exists(started)) << "the demo tool did not start\n" << session->Output();
        const std::string marker = "Coordinator Upgrade 1.0 started in C:\\Teval\\nV420Updater\n";
        EXPECT_EQ(ReadFile(started), marker) << "the tool runs in the install directory";
        std::ofstream(expected / "demo-tool-started.txt", std::ios::binary) << marker;
        EXPECT_EQ(session->WaitForExit(30s), std::optional<int>(0)) << session->Output();
    } else {
        EXPECT_EQ(session->WaitForExit(0s), std::nullopt) << "the window has closed";
    }
    const std::vector<std::string> differences = TreeDifferences(expected, run.install());
    EXPECT_TRUE(differences.empty()) << "install directory differs from the catalogue:\n"
                                     << Lines(differences);

    std::vector<std::string> archives;
    std::string driverRequest;
    std::istringstream lines(service.Control("/_control/requests"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("/downloads/", 0) == 0) {
            archives.push_back(line);
        } else if (line.rfind("/nv420test/appApi/get/nV420CoordinatorUpdateToolUSBDriver", 0) ==
                   0) {
            driverRequest = line;
        }
    }
    EXPECT_EQ(archives, road.archiveRequests);
    EXPECT_EQ(driverRequest.rfind("/nv420test/appApi/get/nV420CoordinatorUpdateToolUSBDriver"
                                  "?platform_system=Windows&platform_release=",
                                  0),
              0u)
        << driverRequest;
}

// Page 1's lines of text, by their sizes: they tell the languages apart without reading them.
std::vector<std::pair<int, int>> TextShape(const Image& page) {
    std::vector<std::pair<int, int>> shape;
    for (const Rect& line : ReadPage(page).textLines) {
        shape.emplace_back(line.width, line.height);
    }
    return shape;
}

struct LocaleCase {
    const char* locale;    // LC_ALL, which Wine makes the Windows user locale
    const char* langFile;  // "lang.txt" in the resource folder; nullptr for none
    const char* language;  // the language page 1 must speak
};

// On Windows the user's locale always names a language, so "lang.txt" is never read; the C
// locale comes to Windows as English (United States).
const LocaleCase kLocales[] = {
    {"en_US.UTF-8", nullptr, "en"}, {"pl_PL.UTF-8", nullptr, "pl"}, {"de_DE.UTF-8", nullptr, "de"},
    {"fr_FR.UTF-8", nullptr, "en"}, {"pl_PL.UTF-8", "de\n", "pl"},  {"C.UTF-8", "de\n", "en"},
};

TEST(WindowsLocale, PageOneSpeaksTheLanguageOfTheWindowsLocale) {
    std::map<std::string, std::vector<std::pair<int, int>>> shapes;  // by language
    for (const LocaleCase& c : kLocales) {
        SCOPED_TRACE(std::string(c.locale) + (c.langFile ? " with lang.txt" : ""));
        const TempDir dir;
        WindowsRun run(dir.path(), false);
        if (c.langFile) {
            // The resource folder of the session Start makes below.
            WriteFile(
                dir.path() / ("run-locale-" + std::string(c.locale)) / "resources" / "lang.txt",
                c.langFile);
        }
        const auto session = run.Start(std::string("locale-") + c.locale, c.locale);
        std::optional<Image> page1;
        try {
            session->WaitForWindow(60s);
            session->WaitForPage(1, {}, 60s);
            page1 = session->Capture();
        } catch (const SessionError& e) {
            FAIL() << e.what();
        }
        ASSERT_TRUE(page1);
        const auto shape = TextShape(*page1);
        ASSERT_EQ(shape.size(), 3u) << "page 1 shows three lines of text";
        const auto known = shapes.emplace(c.language, shape).first;
        EXPECT_EQ(known->second, shape) << "page 1 does not speak " << c.language;
        for (const auto& [language, other] : shapes) {
            if (language != c.language) {
                EXPECT_NE(other, shape) << "page 1 speaks " << language << ", not " << c.language;
            }
        }
    }
    EXPECT_EQ(shapes.size(), 3u);
}

int RunToEnd(const std::vector<std::string>& command, const fs::path& dir, const fs::path& log,
             const std::vector<std::string>& extraEnv = {}) {
    ChildProcess::Options o;
    o.program = "/usr/bin/env";
    o.args = command;
    o.env = {InheritedVariable("PATH").value_or("PATH=/usr/bin:/bin")};
    o.env.insert(o.env.end(), extraEnv.begin(), extraEnv.end());
    o.workingDir = dir;
    o.stdoutFile = log;
    o.stderrFile = log.string() + ".err";
    ChildProcess child(o);
    return child.WaitForExit(Scaled(300s)).value_or(-1);
}

// The installer as a user gets it: made by CPack from the Windows build, signed, run silently in
// a fresh prefix, and the program it installed started from the Start menu's place, far from any
// img folder but its own, must open the window with its pictures. Its uninstaller then removes
// the program and its Start menu entries, and leaves the install directory that the program
// made, which holds the user's tools and packages.
TEST(WindowsInstaller, SignedSilentInstallOpensTheWindowAndUninstallLeavesTheInstallDirectory) {
    const TempDir dir;
    const fs::path out = dir.path() / "package";
    ASSERT_EQ(RunToEnd({E2E_CPACK, "-G", "NSIS", "-B", out.string()}, WindowsBuild(),
                       dir.path() / "cpack.log"),
              0)
        << ReadFile(dir.path() / "cpack.log") << ReadFile(dir.path() / "cpack.log.err");
    fs::path installer;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() == ".exe") {
            installer = entry.path();
        }
    }
    ASSERT_FALSE(installer.empty()) << "no installer in " << out;
    std::cout << "installer " << installer.filename() << ": " << fs::file_size(installer)
              << " bytes\n";

    // The installer, the program and the uninstaller carry a signature that leads to the test
    // CA, as the build's settings ask.
    const fs::path ca = WindowsBuild() / "test-certs" / "ca.pem";
    const auto verifies = [&](const fs::path& file) {
        return RunToEnd({"osslsigncode", "verify", "-CAfile", ca.string(), "-in", file.string()},
                        dir.path(), dir.path() / "verify.log") == 0;
    };
    EXPECT_TRUE(verifies(installer)) << ReadFile(dir.path() / "verify.log");

    SessionPaths paths = WindowsPaths();
    const WinePrefix prefix(dir.path() / "prefix", {});
    // The installer runs on the display the program will use: the first program of a prefix
    // starts Wine's desktop for every later one, on its own display.
    const PrivateXServer x(dir.path() / "xvfb.log");
    const std::vector<std::string> wineEnv = {
        "WINEPREFIX=" + prefix.path().string(), "WINEDEBUG=-all",
        "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY=" + x.display()};
    ASSERT_EQ(RunToEnd({"wine", installer.string(), "/S"}, dir.path(), dir.path() / "install.log",
                       wineEnv),
              0)
        << ReadFile(dir.path() / "install.log.err");
    const fs::path installed = prefix.DriveC() / "Program Files" / "Coordinator Updater";
    for (const char* file : {"coordinator-updater.exe", "img/ota_bg.jpg", "img/icon.png"}) {
        EXPECT_TRUE(fs::is_regular_file(installed / file)) << file << " is not installed";
    }
    EXPECT_TRUE(verifies(installed / "coordinator-updater.exe"))
        << ReadFile(dir.path() / "verify.log");
    EXPECT_TRUE(verifies(installed / "Uninstall.exe")) << ReadFile(dir.path() / "verify.log");

    // An installer run by an administrator, as Wine's user is, makes its entries for all users.
    const fs::path menu = prefix.DriveC() / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" /
                          "Programs" / "Coordinator Updater";
    const fs::path shortcut = menu / "Coordinator Updater.lnk";
    ASSERT_TRUE(fs::is_regular_file(shortcut)) << "no Start menu entry";
    EXPECT_NE(
        ReadFile(shortcut).find("C:\\Program Files\\Coordinator Updater\\coordinator-updater.exe"),
        std::string::npos)
        << "the Start menu entry does not start the installed program";

    {
        // No img folder in the working directory: the pictures can only come from beside the
        // .exe.
        paths.updater = "C:\\Program Files\\Coordinator Updater\\coordinator-updater.exe";
        paths.images.clear();
        StartOptions start;
        start.winePrefix = prefix.path();
        UpdaterSession session(paths, x.display(), dir.path() / "home", dir.path() / "run",
                               fs::current_path() / "e2e-pictures" / "windows-installer", start);
        try {
            session.WaitForWindow(60s);
            session.WaitForPage(1, {}, 60s);
        } catch (const SessionError& e) {
            FAIL() << e.what();
        }

        const std::optional<Image> picture = session.Capture();
        ASSERT_TRUE(picture);
        EXPECT_TRUE(ShowsBackgroundPicture(*picture)) << "the background picture is not drawn";
    }
    const fs::path installDir = prefix.DriveC() / "Teval" / "nV420Updater";
    ASSERT_TRUE(fs::is_directory(installDir));
    WriteFile(installDir / "lang.txt", "de\n");

    // The uninstaller copies itself away and goes on from there; the Wine server says when the
    // last of its processes has ended.
    ASSERT_EQ(RunToEnd({"wine", (installed / "Uninstall.exe").string(), "/S"}, dir.path(),
                       dir.path() / "uninstall.log", wineEnv),
              0)
        << ReadFile(dir.path() / "uninstall.log.err");
    ASSERT_EQ(RunToEnd({"wineserver", "-w"}, dir.path(), dir.path() / "wineserver.log", wineEnv),
              0);
    EXPECT_FALSE(fs::exists(installed)) << "the program is still installed";
    EXPECT_FALSE(fs::exists(menu)) << "the Start menu entries are still there";
    ASSERT_TRUE(fs::is_regular_file(installDir / "lang.txt")) << "the install directory is gone";
    EXPECT_EQ(ReadFile(installDir / "lang.txt"), "de\n") << "the install directory was touched";
}

INSTANTIATE_TEST_SUITE_P(Roads, WindowsEndToEnd, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             return std::string(info.param.name);
                         });

// The install stage as Windows makes it hard: a running old tool, a read-only file, a kill.
class WindowsInstall : public ::testing::Test {
  protected:
    TempDir m_dir;

    // Clicks START and UPDATE and waits for page 4.
    static void StartUpdate(UpdaterSession& session) {
        session.WaitForWindow(60s);
        session.WaitForPage(1, {}, 60s);
        session.PressAccent(0);  // START
        session.WaitForPage(3, {1, 2}, 60s);
        session.PressAccent(0);  // UPDATE
        session.WaitForPage(4, {3}, 60s);
    }

    // Starts the program again offline and waits until a committed install's backup, which
    // goes in the background, is gone; returns the title.
    static std::string StartAgain(WindowsRun& run, const std::string& name) {
        const auto session = run.Start(name);
        const std::string title = session->WaitForWindow(60s);
        const auto deadline = std::chrono::steady_clock::now() + Scaled(60s);
        while ((fs::exists(run.install() / "tempBackup") ||
                fs::exists(run.install() / "tempJournal")) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
        }
        return title;
    }

    void ExpectRelease(const WindowsRun& run, int release) {
        const fs::path expected = m_dir.path() / ("expected-" + std::to_string(release));
        fs::remove_all(expected);
        // Release 2 comes from the signed catalogue, whose serial the install keeps.
        run.Lay(release == 2 ? With(Release(2), {{kSerial, 2}}) : Release(release), expected);
        const std::vector<std::string> differences = TreeDifferences(expected, run.install());
        EXPECT_TRUE(differences.empty()) << "release " << release << " is not whole:\n"
                                         << Lines(differences);
    }
};

// Windows lets a running program's .exe be renamed, not deleted: the update goes through, the
// old .exe waits in the backup while it runs, and the next start removes it.
TEST_F(WindowsInstall, ARunningOldToolDoesNotStopTheUpdate) {
    WindowsRun run(m_dir.path(), false);
    run.Lay(Release(1), run.install());
    const fs::path toolDir = m_dir.path() / "tool-run";
    fs::create_directories(toolDir);
    const fs::path stop = toolDir / "stop";
    ChildProcess::Options o;
    o.program = "/usr/bin/env";
    o.args = {"wine", (run.install() / "CoordinatorUpgrade-1.0.exe").string(), "--stay-until",
              stop.string()};
    // The first program of a prefix starts Wine's desktop for all that follow: on our display.
    o.env = {"WINEPREFIX=" + run.prefix().string(), "WINEDEBUG=-all",
             "WINEDLLOVERRIDES=mscoree,mshtml=", "HOME=" + (m_dir.path() / "home").string(),
             "DISPLAY=" + run.display()};
    if (const auto path = InheritedVariable("PATH")) {
        o.env.push_back(*path);
    }
    o.workingDir = toolDir;
    ChildProcess tool(o);
    const auto deadline = std::chrono::steady_clock::now() + Scaled(60s);
    while (!fs::exists(toolDir / "demo-tool-started.txt") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(fs::exists(toolDir / "demo-tool-started.txt")) << "the old tool did not start";
    {
        const ServiceProcess service(run.paths(), "release-2", m_dir.path());
        const auto session = run.Start("running-tool");
        try {
            StartUpdate(*session);
            session->WaitForPage(5, {4}, 120s);
        } catch (const SessionError& e) {
            FAIL() << e.what();
        }
        EXPECT_TRUE(fs::exists(run.install() / "CoordinatorUpgrade-1.1.exe"));
        EXPECT_FALSE(fs::exists(run.install() / "CoordinatorUpgrade-1.0.exe"));
        std::cout << "while the old tool ran, its .exe "
                  << (fs::exists(run.install() / "tempBackup" / "CoordinatorUpgrade-1.0.exe")
                          ? "waited in the backup"
                          : "was removed with the backup")
                  << std::endl;
    }
    std::ofstream(stop) << "stop\n";
    EXPECT_TRUE(tool.WaitForExit(60s));
    EXPECT_EQ(StartAgain(run, "running-tool-again"), kTitle + " v1.1");
    ExpectRelease(run, 2);
}

// Wine, as Windows, refuses to delete a read-only file; the stage clears the attribute first.
TEST_F(WindowsInstall, AReadOnlyFileInTheOldInstallationGoes) {
    WindowsRun run(m_dir.path(), false);
    run.Lay(Release(1), run.install());
    // Wine reports a file without its owner's write permission as FILE_ATTRIBUTE_READONLY.
    fs::permissions(run.install() / "files" / "OTA_Device_Table",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const ServiceProcess service(run.paths(), "release-2", m_dir.path());
    const auto session = run.Start("read-only");
    try {
        StartUpdate(*session);
        session->WaitForPage(5, {4}, 120s);
    } catch (const SessionError& e) {
        FAIL() << e.what();
    }
    EXPECT_FALSE(fs::exists(run.install() / "tempBackup"));
    ExpectRelease(run, 2);
}

// Killed at instants spread over the install stage, the next start finds release 1 or 2 whole.
class WindowsKill : public WindowsInstall, public ::testing::WithParamInterface<int> {};

TEST_P(WindowsKill, OldOrNewWholeAfterAKill) {
    const auto delay = std::chrono::milliseconds(GetParam());
    WindowsRun run(m_dir.path(), false);
    run.Lay(Release(1), run.install());
    {
        const ServiceProcess service(run.paths(), "release-2", m_dir.path());
        const auto session = run.Start("kill");
        try {
            StartUpdate(*session);
        } catch (const SessionError& e) {
            FAIL() << e.what();
        }
        const auto deadline = std::chrono::steady_clock::now() + Scaled(120s);
        while (!fs::exists(run.install() / "tempJournal") &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_TRUE(fs::exists(run.install() / "tempJournal")) << session->Output();
        std::this_thread::sleep_for(delay);
        session->Kill();
    }
    const std::string title = StartAgain(run, "kill-again");
    ASSERT_TRUE(title == kTitle + " v1.0" || title == kTitle + " v1.1") << title;
    std::cout << "killed " << delay.count() << " ms into the install: found " << title << std::endl;
    fs::remove_all(run.install() / "tempFiles");
    ExpectRelease(run, title == kTitle + " v1.0" ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Instants, WindowsKill,
                         ::testing::Values(50, 1200, 2400, 3600, 4800, 6000, 7200));

}  // namespace
