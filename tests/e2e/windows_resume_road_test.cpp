// The Windows program over a link that breaks, under Wine: the Windows release with a 48 MiB
// firmware archive, published and served by nginx behind the relay that ends every connection
// after 16 MiB, and the program left alone after UPDATE. It installs into
// "C:\Teval\nV420Updater" as the release holds it, resuming after each cut.
#include <gtest/gtest.h>

#include <iostream>

#include "install_tree.h"
#include "resume_road.h"
#include "temp_dir.h"
#include "windows_build.h"
#include "wine_prefix.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kFirmwareMiB = 48;

TEST(WindowsResumeRoad, CutEvery16MiBResumesEachTimeAndInstalls) {
    const TempDir dir;
    const SessionPaths paths = WindowsPaths();
    const fs::path release = dir.path() / "release";
    MakeBigRelease(paths, kWindows, release, kFirmwareMiB, 1);
    RelayedSite::Options options;
    options.cutAfter = 16 * kMiB;
    RelayedSite site(paths, release, dir.path(), options);

    const WinePrefix prefix(dir.path() / "prefix", {});
    const PrivateXServer x(dir.path() / "xvfb.log");
    StartOptions start;
    start.winePrefix = prefix.path();
    double seconds = 0;
    {
        UpdaterSession session(paths, x.display(), dir.path() / "home", dir.path() / "run",
                               fs::current_path() / "e2e-pictures" / "windows-resume-road", start);
        try {
            seconds = UpdateToReady(session, 60s, 300s);
        } catch (const SessionError& e) {
            FAIL() << e.what() << "\n"
                   << RoadFigures("windows", site, 0) << "\nfirmware requests:\n"
                   << Joined(site.FirmwareRequests());
        }
    }
    const std::string figures = RoadFigures("WindowsResumeRoad", site, seconds);
    std::cout << figures << std::endl;

    // On Windows every archive goes once it is unpacked, the tool's too.
    const fs::path expected = dir.path() / "expected";
    CopyInstalledRelease(release, kWindows, expected);
    const std::vector<std::string> differences =
        TreeDifferences(expected, prefix.DriveC() / "Teval" / "nV420Updater");
    EXPECT_TRUE(differences.empty()) << "the installation differs from the release:\n"
                                     << Joined(differences);

    // The size probe and the first download whole, then one resumed answer per cut.
    EXPECT_GE(site.relay().cuts(), 2) << figures;
    std::vector<int> statuses = {200, 200};
    statuses.insert(statuses.end(), static_cast<std::size_t>(site.relay().cuts()), 206);
    EXPECT_EQ(site.FirmwareStatuses(), statuses) << Joined(site.FirmwareRequests());
    EXPECT_LE(site.relay().fromServer(), 1.15 * static_cast<double>(site.ArchivesSize()))
        << figures;
}

}  // namespace
