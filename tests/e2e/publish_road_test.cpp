// A release published by coordinator-publish, served by nginx from the tree and the server block
// it wrote, and the real updater run through it: the update installs as the release holds it,
// and a second run finds nothing to do and asks for no archive.
#include <gtest/gtest.h>
#include <fstream>

#include <filesystem>
#include <string>
#include <vector>

#include "demo_build.h"
#include "install_tree.h"
#include "nginx_server.h"
#include "publish_road.h"
#include "sha256.h"
#include "temp_dir.h"
#include "updater_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const SessionPaths& kPaths = kDemoPaths;

TEST(PublishRoad, PublishedReleaseInstallsAndASecondRunFetchesNothing) {
    const TempDir dir;
    const fs::path release = dir.path() / "release";
    const fs::path out = dir.path() / "published";
    MakeRelease(kPaths, kMacos, release);
    ASSERT_EQ(Publish(release, out, dir.path(), kPaths.releaseKey()), "");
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
    CopyInstalledRelease(release, kMacos, expected);
    AddLeftoverToolArchive(out, expected);
    const std::vector<std::string> differences = TreeDifferences(expected, install);
    EXPECT_TRUE(differences.empty()) << "the installation differs from the release:\n"
                                     << Joined(differences);

    const std::vector<std::string> first = LogLines(nginx.accessLog());
    ExpectFirstRunRequests(first, "Linux");

    try {
        UpdaterSession session(kPaths, x.display(), home, dir.path() / "run-2", pictures);
        session.WaitForWindow(30s);
        session.WaitForPage(1, {}, 30s);
        session.PressAccent(0);  // START
        session.WaitForPage(5, {1, 2}, 40s);
    } catch (const SessionError& e) {
        FAIL() << e.what();
    }
    ExpectNoArchiveRequested(nginx.accessLog(), first.size());
}

}  // namespace
