// The publishing road for the Windows program under Wine: the Windows release of the demo
// catalogue published by coordinator-publish, served by nginx with the server block it wrote,
// and the program run through it. The update installs into "C:\Teval\nV420Updater" as the
// release holds it, and a second run finds nothing to do and asks for no archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "install_tree.h"
#include "nginx_server.h"
#include "temp_dir.h"
#include "updater_session.h"
#include "windows_build.h"
#include "wine_prefix.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kTool = "CoordinatorUpgrade-1.1.exe";
const std::string kDriver = "CP210x_VCP_Windows";

void MakeRelease(const SessionPaths& paths, const fs::path& release) {
    const fs::path unpacked = paths.catalogue / "unpacked" / "2";
    CopyEntry(unpacked / "files", release / "files");
    CopyEntry(unpacked / "intermediate", release / "intermediate");
    CopyEntry(unpacked / kTool, release / "windows" / kTool);
    CopyEntry(unpacked / kDriver, release / "windows" / kDriver);
    const std::string port = std::to_string(paths.port);
    const std::string certs = paths.certs.string();
    WriteFile(release / "publish.json",
              R"({"base":"https://localhost:)" + port + R"(",)" +
                  R"("windows":{"driver":{"directory":")" + kDriver +
                  R"(","installer":"CP210xVCPInstaller_x64.exe"}},)" +
                  R"("nginx":{"listen":"127.0.0.1:)" + port + R"( ssl",)" +
                  R"("server_name":"localhost","ssl_certificate":")" + certs +
                  R"(/server.pem","ssl_certificate_key":")" + certs + R"(/server.key"}})");
}

std::vector<std::string> LogLines(const fs::path& log) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(log));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
    return text;
}

TEST(WindowsPublishRoad, PublishedReleaseInstallsAndASecondRunFetchesNothing) {
    const TempDir dir;
    const SessionPaths paths = WindowsPaths();
    const fs::path release = dir.path() / "release";
    const fs::path out = dir.path() / "published";
    MakeRelease(paths, release);
    {
        ChildProcess::Options o;
        o.program = E2E_PUBLISH;
        o.args = {release.string(), out.string()};
        o.env = {InheritedVariable("PATH").value_or("PATH=/usr/bin:/bin")};
        o.stdoutFile = dir.path() / "publish.out";
        o.stderrFile = dir.path() / "publish.err";
        ChildProcess publish(o);
        ASSERT_EQ(publish.WaitForExit(120s), std::optional<int>(0))
            << ReadFile(dir.path() / "publish.err");
    }
    fs::create_directories(dir.path() / "nginx");
    const NginxServer nginx(ReadFile(out / "nginx-server.conf"), paths.port, dir.path() / "nginx");

    const WinePrefix prefix(dir.path() / "prefix", {});
    const PrivateXServer x(dir.path() / "xvfb.log");
    const fs::path install = prefix.DriveC() / "Teval" / "nV420Updater";
    const fs::path pictures = fs::current_path() / "e2e-pictures" / "windows-publish-road";
    StartOptions start;
    start.winePrefix = prefix.path();
    const auto run = [&](const std::string& name, const std::vector<int>& pages) {
        UpdaterSession session(paths, x.display(), dir.path() / "home", dir.path() / name, pictures,
                               start);
        session.WaitForWindow(60s);
        session.WaitForPage(1, {}, 60s);
        session.PressAccent(0);  // START
        std::set<int> via = {1, 2};
        for (int page : pages) {
            session.WaitForPage(page, via, 90s);
            if (page == 3) {
                session.PressAccent(0);  // UPDATE
            }
            via = {page};
        }
    };
    try {
        run("run-1", {3, 4, 5});
    } catch (const SessionError& e) {
        FAIL() << e.what();
    }

    // On Windows every archive goes once it is unpacked, the tool's too.
    const fs::path expected = dir.path() / "expected";
    for (const char* package : {"files", "intermediate"}) {
        CopyEntry(release / package, expected / package);
    }
    CopyEntry(release / "windows" / kTool, expected / kTool);
    CopyEntry(release / "windows" / kDriver, expected / kDriver);
    const std::vector<std::string> differences = TreeDifferences(expected, install);
    EXPECT_TRUE(differences.empty()) << "the installation differs from the release:\n"
                                     << Joined(differences);

    const std::vector<std::string> first = LogLines(nginx.accessLog());
    std::size_t archives = 0;
    bool windowsDriver = false;
    for (const std::string& line : first) {
        if (line.find(" /downloads/") != std::string::npos) {
            EXPECT_EQ(line.substr(line.size() - 4), " 200") << line;
            ++archives;
        }
        windowsDriver =
            windowsDriver ||
            (line.find("/nV420CoordinatorUpdateToolUSBDriver?platform_system=Windows&") !=
                 std::string::npos &&
             line.substr(line.size() - 4) == " 200");
    }
    EXPECT_TRUE(windowsDriver) << Joined(first);
    EXPECT_EQ(archives, 8u) << Joined(first);  // four archives, each sized and then downloaded

    try {
        run("run-2", {5});
    } catch (const SessionError& e) {
        FAIL() << e.what();
    }
    const std::vector<std::string> all = LogLines(nginx.accessLog());
    const std::vector<std::string> second(all.begin() + static_cast<long>(first.size()), all.end());
    ASSERT_FALSE(second.empty()) << "the second run asked nothing";
    for (const std::string& line : second) {
        EXPECT_EQ(line.find(" /downloads/"), std::string::npos) << line;
    }
}

}  // namespace
