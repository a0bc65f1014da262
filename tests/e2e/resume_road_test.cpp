// The real updater over a link that breaks: a release with a large firmware archive, published
// and served by Debian's nginx behind a relay that ends connections after so many bytes, and
// the program left alone after UPDATE. Each road ends with the release installed as published,
// and nginx's log and the relay's count show how it got there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "big_release.h"
#include "demo_build.h"
#include "install_tree.h"
#include "resume_road.h"
#include "temp_dir.h"
#include "time_scale.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const SessionPaths& kPaths = kDemoPaths;

constexpr std::uint64_t kFirmwareMiB = 48;

// The largest regular file in `folder`: the partial archive while the firmware downloads.
std::optional<fs::path> LargestFile(const fs::path& folder) {
    std::optional<fs::path> largest;
    std::uintmax_t size = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_symlink(error) || !entry.is_regular_file(error)) {
            continue;
        }
        const std::uintmax_t s = entry.file_size(error);
        if (!error && s >= size) {
            size = s;
            largest = entry.path();
        }
    }
    return largest;
}

// Flips a byte of the partial archive in `staging`, well inside what has arrived, once it holds
// at least `atLeast` bytes; the download only appends after that.
void DamagePartial(const fs::path& staging, std::uint64_t atLeast) {
    const auto deadline = std::chrono::steady_clock::now() + Scaled(60s);
    for (;;) {
        const std::optional<fs::path> partial = LargestFile(staging);
        std::error_code error;
        if (partial && fs::file_size(*partial, error) >= atLeast && !error) {
            std::fstream file(*partial, std::ios::in | std::ios::out | std::ios::binary);
            file.seekg(static_cast<std::streamoff>(atLeast / 2));
            const char byte = static_cast<char>(file.get() ^ 0x5a);
            file.seekp(static_cast<std::streamoff>(atLeast / 2));
            file.put(byte);
            if (file.flush()) {
                return;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the partial archive never reached " << atLeast << " bytes";
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
}

// The link as the relay and nginx make it.
struct Link {
    std::uint64_t cutAfterMiB;
    bool cutOnce;   // only the first connection that gets that far is ended
    bool noRanges;  // nginx answers a range request with the whole file
};

// The relay's bytes beyond the archives' size, in MiB.
struct Extra {
    double atLeast;
    double atMost;
};

struct Road {
    const char* name;
    Link link;
    bool damagePartial;  // a byte of the partial flipped while the relay holds the cut
    // What nginx answered for the firmware archive, the size probe first; for a resumed road,
    // as many 206 as the relay made cuts follow.
    std::vector<int> statuses;
    bool oneResumePerCut;
    Extra extra;
};

const Road kRoads[] = {
    // Every cut costs less than a TLS record and a request; the size probe reads its head only.
    {"CutEvery16MiBResumesEachTime",
     {16, false, false},
     false,
     {200, 200},
     true,
     {0, 0.15 * kFirmwareMiB}},
    // The server ignores the range: the second answer is written from its first byte.
    {"WithoutRangesTheWholeFileComesAgain",
     {16, true, true},
     false,
     {200, 200, 200},
     false,
     {16, 16 + 0.1 * kFirmwareMiB}},
    // The assembled file fails the check: fetched whole at once, in the same worker, so the
    // archive crosses the link twice.
    {"ADamagedPartialIsFetchedWholeAtOnce",
     {16, true, false},
     true,
     {200, 200, 206, 200},
     false,
     {0.95 * kFirmwareMiB, 1.2 * kFirmwareMiB}},
};

void PrintTo(const Road& r, std::ostream* os) {
    *os << r.name;
}

class ResumeRoad : public ::testing::TestWithParam<Road> {
  protected:
    TempDir m_dir;
    fs::path m_home = m_dir.path() / "home";
    fs::path m_install = m_home / "Teval" / "nV420Updater";
};

TEST_P(ResumeRoad, InstallsThePublishedRelease) {
    const Road& road = GetParam();
    const fs::path release = m_dir.path() / "release";
    MakeBigRelease(kPaths, kMacos, release, kFirmwareMiB, 1);
    RelayedSite::Options options;
    options.cutAfter = road.link.cutAfterMiB * kMiB;
    options.cutOnce = road.link.cutOnce;
    options.noRanges = road.link.noRanges;
    if (road.damagePartial) {
        options.onCut = [staging = m_install / "tempFiles", at = options.cutAfter / 2](int) {
            DamagePartial(staging, at);
        };
    }
    RelayedSite site(kPaths, release, m_dir.path(), options);

    const PrivateXServer x(m_dir.path() / "xvfb.log");
    const fs::path pictures =
        fs::current_path() / "e2e-pictures" / ("resume-" + std::string(road.name));
    double seconds = 0;
    {
        UpdaterSession session(kPaths, x.display(), m_home, m_dir.path() / "run", pictures);
        try {
            seconds = UpdateToReady(session, 40s, 240s);
        } catch (const SessionError& e) {
            FAIL() << e.what() << "\n"
                   << RoadFigures(road.name, site, 0) << "\nfirmware requests:\n"
                   << Joined(site.FirmwareRequests());
        }
    }
    const std::string figures = RoadFigures(road.name, site, seconds);
    std::cout << figures << std::endl;

    const fs::path expected = m_dir.path() / "expected";
    CopyInstalledRelease(release, kMacos, expected);
    AddLeftoverToolArchive(site.published(), expected);
    const std::vector<std::string> differences = TreeDifferences(expected, m_install);
    EXPECT_TRUE(differences.empty()) << "the installation differs from the release:\n"
                                     << Joined(differences);

    std::vector<int> statuses = road.statuses;
    if (road.oneResumePerCut) {
        EXPECT_GE(site.relay().cuts(), 2) << figures;
        statuses.insert(statuses.end(), static_cast<std::size_t>(site.relay().cuts()), 206);
    } else {
        EXPECT_EQ(site.relay().cuts(), 1) << figures;
    }
    EXPECT_EQ(site.FirmwareStatuses(), statuses) << Joined(site.FirmwareRequests());
    const double extra = static_cast<double>(site.relay().fromServer()) / kMiB -
                         static_cast<double>(site.ArchivesSize()) / kMiB;
    EXPECT_GE(extra, road.extra.atLeast) << figures;
    EXPECT_LE(extra, road.extra.atMost) << figures;
}

INSTANTIATE_TEST_SUITE_P(Roads, ResumeRoad, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

// Another release's archive at the address of the one being fetched, between the cut and the
// next attempt: its ETag differs, so nginx answers the resumed request with the whole new file,
// which the check judges against the manifest read at the check and refuses. Nothing of either
// release is installed. Once the new release's documents and manifest are published as well,
// TRY AGAIN installs it whole.
TEST(ResumeRoadChangedArchive, TheNewFileIsRefusedWholeThenTryAgainInstallsItsRelease) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    const fs::path install = home / "Teval" / "nV420Updater";
    const fs::path next = dir.path() / "next-release";
    MakeBigRelease(kPaths, kMacos, next, kFirmwareMiB, 2);
    const fs::path nextPublished = dir.path() / "next" / "published";
    fs::create_directories(nextPublished.parent_path());
    ASSERT_EQ(Publish(next, nextPublished, nextPublished.parent_path(), kPaths.releaseKey()), "");
    const fs::path nextArchive = RelayedSite::FirmwareArchiveIn(nextPublished);

    const fs::path release = dir.path() / "release";
    MakeBigRelease(kPaths, kMacos, release, kFirmwareMiB, 1);
    fs::path served;
    RelayedSite::Options options;
    options.cutAfter = 16 * kMiB;
    options.cutOnce = true;
    options.onCut = [&](int) {
        // nginx's ETag is the file's time and size, and both archives have the same size.
        const fs::path swapped = served.parent_path() / ".swapped";
        fs::copy_file(nextArchive, swapped);
        fs::last_write_time(swapped, fs::last_write_time(served) + 10s);
        fs::rename(swapped, served);
    };
    RelayedSite site(kPaths, release, dir.path(), options);
    served = site.FirmwareArchive();
    ASSERT_EQ(fs::file_size(served), fs::file_size(nextArchive));

    const PrivateXServer x(dir.path() / "xvfb.log");
    const fs::path pictures = fs::current_path() / "e2e-pictures" / "resume-changed-archive";
    UpdaterSession session(kPaths, x.display(), home, dir.path() / "run", pictures);
    try {
        session.WaitForWindow(40s);
        session.WaitForPage(1, {}, 40s);
        session.PressAccent(0);  // START
        session.WaitForPage(3, {1, 2}, 40s);
        session.PressAccent(0);  // UPDATE
        session.WaitForPage(4, {3}, 40s);
        // The box comes over the error page, which shows whole once it has gone.
        session.AcceptBox(120s);
        session.WaitForPage(7, {4}, 40s);
    } catch (const SessionError& e) {
        FAIL() << e.what() << "\nfirmware requests:\n" << Joined(site.FirmwareRequests());
    }
    // The probe, the cut answer and the new file whole: never a range of the new file.
    EXPECT_EQ(site.FirmwareStatuses(), (std::vector<int>{200, 200, 200}))
        << Joined(site.FirmwareRequests());
    for (const char* part : {"files", "intermediate", "CoordinatorUpgrade-1.1.app", "update.zip"}) {
        EXPECT_FALSE(fs::exists(install / part)) << part << " was installed from a refused release";
    }

    // The new release's documents and manifest beside its archives.
    fs::copy(nextPublished / "www", site.published() / "www",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    try {
        session.PressAccent(0);  // TRY AGAIN
        session.WaitForPage(3, {7, 2}, 40s);
        session.PressAccent(0);  // UPDATE
        session.WaitForPage(4, {3}, 40s);
        session.WaitForPage(5, {4}, 120s);
    } catch (const SessionError& e) {
        FAIL() << e.what() << "\nfirmware requests:\n" << Joined(site.FirmwareRequests());
    }
    const fs::path expected = dir.path() / "expected";
    CopyInstalledRelease(next, kMacos, expected);
    AddLeftoverToolArchive(nextPublished, expected);
    const std::vector<std::string> differences = TreeDifferences(expected, install);
    EXPECT_TRUE(differences.empty()) << "the installation differs from the new release:\n"
                                     << Joined(differences);
    std::cout << RoadFigures("ResumeRoadChangedArchive", site, 0) << std::endl;
}

// A server that answers the resumed request with a range other than the one asked for: the
// updater keeps none of it and fetches the archive whole, in the same worker, and installs.
// The local service stands in for such a server, serving release 2 with a 40 MiB firmware
// archive whose download breaks after 16 MiB.
TEST(ResumeRoadWrongRange, AnAnswerForAnotherRangeIsDroppedAndTheArchiveFetchedWhole) {
    const TempDir dir;
    const fs::path home = dir.path() / "home";
    const fs::path install = home / "Teval" / "nV420Updater";
    SessionPaths paths = kPaths;
    paths.catalogue = MakeBigCatalogue(dir.path());
    LayRelease(1, install);
    const ServiceProcess service(paths, "big", dir.path());
    const std::string archive = "/downloads/2/files.zip";
    // The size probe passes; the download breaks off; the resumed request's answer names a
    // range one byte later than asked.
    for (const char* fault : {"kind=stall-headers&ms=0&times=1",
                              "kind=truncate&bytes=16777216&times=1", "kind=wrong-range&times=1"}) {
        ASSERT_EQ(service.Control("/_control/fault?path=" + archive + "&" + std::string(fault)),
                  "ok\n");
    }

    const PrivateXServer x(dir.path() / "xvfb.log");
    {
        UpdaterSession session(paths, x.display(), home, dir.path() / "run",
                               fs::current_path() / "e2e-pictures" / "resume-wrong-range");
        try {
            const double seconds = UpdateToReady(session, 40s, 120s);
            std::cout << "ResumeRoadWrongRange: UPDATE to page 5 in " << seconds << " s"
                      << std::endl;
        } catch (const SessionError& e) {
            FAIL() << e.what();
        }
    }
    const fs::path expected = dir.path() / "expected";
    LayRelease(2, expected);
    const std::vector<std::string> differences = TreeDifferences(expected, install);
    EXPECT_TRUE(differences.empty()) << "the installation differs from release 2:\n"
                                     << Joined(differences);
    // The probe, the broken download, the resumed request and the whole archive once more.
    std::istringstream lines(service.Control("/_control/requests"));
    int asked = 0;
    for (std::string line; std::getline(lines, line);) {
        asked += line == archive;
    }
    EXPECT_EQ(asked, 4);
}
