// A release published by coordinator-publish, served by nginx from the tree and the server block
// it wrote, and the real updater run through it: the update installs as the release holds it,
// and a second run finds nothing to do and asks for no archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_build.h"
#include "install_tree.h"
#include "nginx_server.h"
#include "temp_dir.h"
#include "updater_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const SessionPaths& kPaths = kDemoPaths;
const std::string kTool = "CoordinatorUpgrade-1.1.app";

// Release 2 of the demo catalogue laid out as a maker's release folder for macOS, which this
// machine's updater stands in for.
void MakeRelease(const fs::path& release, int port) {
    const fs::path unpacked = kPaths.catalogue / "unpacked" / "2";
    CopyEntry(unpacked / "files", release / "files");
    CopyEntry(unpacked / "intermediate", release / "intermediate");
    CopyEntry(unpacked / kTool, release / "macos" / kTool);
    CopyEntry(unpacked / kDriver, release / "macos" / kDriver);
    const std::string certs = kPaths.certs.string();
    WriteFile(release / "publish.json",
              R"({"base":"https://localhost:)" + std::to_string(port) + R"(",)" +
                  R"("macos":{"driver":{"directory":")" + kDriver +
                  R"(","installer":"CP210x_VCP_Installer.pkg"}},)" +
                  R"("nginx":{"listen":"127.0.0.1:)" + std::to_string(port) + R"( ssl",)" +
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

TEST(PublishRoad, PublishedReleaseInstallsAndASecondRunFetchesNothing) {
    const TempDir dir;
    const fs::path release = dir.path() / "release";
    const fs::path out = dir.path() / "published";
    MakeRelease(release, kPaths.port);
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
    const NginxServer nginx(ReadFile(out / "nginx-server.conf"), kPaths.port, dir.path() / "nginx");

    const fs::path home = dir.path() / "home";
    const fs::path install = home / "Teval" / "nV420Updater";
    const PrivateXServer x(dir.path() / "xvfb.log");
    const fs::path pictures = fs::current_path() / "e2e-pictures" / "publish-road";
    try {
        UpdaterSession session(kPaths, x.display(), home, dir.path() / "run-1", pictures);
        session.WaitForWindow(30s);
        session.WaitForPage(1, {}, 30s);
        session.PressAccent(0);  // START
        session.WaitForPage(3, {1, 2}, 40s);
        session.PressAccent(0);  // UPDATE
        session.WaitForPage(4, {3}, 40s);
        session.WaitForPage(5, {4}, 60s);
    } catch (const SessionError& e) {
        FAIL() << e.what();
    }

    // The installation is the release itself; on this side the tool's archive stays behind.
    const fs::path expected = dir.path() / "expected";
    for (const char* package : {"files", "intermediate"}) {
        CopyEntry(release / package, expected / package);
    }
    CopyEntry(release / "macos" / kTool, expected / kTool);
    CopyEntry(release / "macos" / kDriver, expected / kDriver);
    for (const auto& entry : fs::recursive_directory_iterator(out / "www" / "downloads")) {
        if (entry.path().filename() == "update.zip") {
            CopyEntry(entry.path(), expected / "update.zip");
        }
    }
    const std::vector<std::string> differences = TreeDifferences(expected, install);
    EXPECT_TRUE(differences.empty()) << "the installation differs from the release:\n"
                                     << Joined(differences);

    const std::vector<std::string> first = LogLines(nginx.accessLog());
    std::vector<std::string> archives;
    bool driverAnswered = false;
    for (const std::string& line : first) {
        if (line.find(" /downloads/") != std::string::npos) {
            EXPECT_EQ(line.substr(line.size() - 4), " 200") << line;
            archives.push_back(line);
        }
        driverAnswered =
            driverAnswered || (line.find("/nV420CoordinatorUpdateToolUSBDriver?platform_system=") !=
                                   std::string::npos &&
                               line.substr(line.size() - 4) == " 200");
    }
    EXPECT_TRUE(driverAnswered) << Joined(first);
    // Each of the four archives: its size, then its download.
    EXPECT_EQ(archives.size(), 8u) << Joined(first);

    try {
        UpdaterSession session(kPaths, x.display(), home, dir.path() / "run-2", pictures);
        session.WaitForWindow(30s);
        session.WaitForPage(1, {}, 30s);
        session.PressAccent(0);  // START
        session.WaitForPage(5, {1, 2}, 40s);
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
