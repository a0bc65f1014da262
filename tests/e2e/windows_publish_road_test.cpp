// The publishing road for the Windows program under Wine: the Windows release of the demo
// catalogue published by coordinator-publish, served by nginx with the server block it wrote,
// and the program run through it. The update installs into "C:\Teval\nV420Updater" as the
// release holds it, and a second run finds nothing to do and asks for no archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install_tree.h"
#include "nginx_server.h"
#include "publish_road.h"
#include "temp_dir.h"
#include "updater_session.h"
#include "windows_build.h"
#include "wine_prefix.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(WindowsPublishRoad, PublishedReleaseInstallsAndASecondRunFetchesNothing) {
    const TempDir dir;
    const SessionPaths paths = WindowsPaths();
    const fs::path release = dir.path() / "release";
    const fs::path out = dir.path() / "published";
    MakeRelease(paths, kWindows, release);
    ASSERT_EQ(Publish(release, out, dir.path(), paths.releaseKey()), "");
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
    CopyInstalledRelease(release, kWindows, expected);
    const std::vector<std::string> differences = TreeDifferences(expected, install);
    EXPECT_TRUE(differences.empty()) << "the installation differs from the release:\n"
                                     << Joined(differences);

    const std::vector<std::string> first = LogLines(nginx.accessLog());
    ExpectFirstRunRequests(first, "Windows");

    try {
        run("run-2", {5});
    } catch (const SessionError& e) {
        FAIL() << e.what();
    }
    ExpectNoArchiveRequested(nginx.accessLog(), first.size());
}

}  // namespace
