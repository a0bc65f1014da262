// The real program killed at instants spread over a large install, then started again
// offline: its title names the old tool or the new one, and the install directory holds that
// release whole, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "demo_build.h"
#include "install_tree.h"
#include "noise.h"
#include "temp_dir.h"
#include "time_scale.h"
#include "updater_session.h"
#include "zip_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const SessionPaths& kPaths = kDemoPaths;
constexpr int kBigFiles = 200;
constexpr std::size_t kBigFileSize = 200 * 1024;

std::string BigName(int i) {
    return "files/big/part" + std::to_string(i) + ".bin";
}

// Release 2 of the demo catalogue with a firmware package of 40 MiB, as the root "big" of a
// catalogue of its own.
fs::path MakeBigCatalogue(const fs::path& dir) {
    const fs::path catalogue = dir / "catalogue";
    fs::create_directories(catalogue / "roots");
    fs::create_directories(catalogue / "downloads");
    fs::copy(kPaths.catalogue / "roots" / "release-2", catalogue / "roots" / "big",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::copy(kPaths.catalogue / "downloads" / "2", catalogue / "downloads" / "2",
             fs::copy_options::recursive);
    std::vector<FixtureEntry> entries;
    const fs::path files = kPaths.catalogue / "unpacked" / "2";
    for (const auto& entry : fs::recursive_directory_iterator(files / "files")) {
        if (entry.is_regular_file()) {
            entries.push_back(
                {fs::relative(entry.path(), files).generic_string(), ReadFile(entry.path())});
        }
    }
    for (int i = 0; i < kBigFiles; ++i) {
        entries.push_back({BigName(i), Noise(kBigFileSize, static_cast<std::uint32_t>(i))});
    }
    WriteZip(catalogue / "downloads" / "2" / "files.zip", entries);
    return catalogue;
}

void Lay(int release, const fs::path& where) {
    fs::create_directories(where);
    const std::string tool =
        release == 1 ? "CoordinatorUpgrade-1.0.app" : "CoordinatorUpgrade-1.1.app";
    const fs::path unpacked = kPaths.catalogue / "unpacked" / std::to_string(release);
    for (const std::string& name :
         {tool, std::string("files"), std::string("intermediate"), kDriver}) {
        CopyEntry(unpacked / name, where / name);
    }
    CopyEntry(kPaths.catalogue / "downloads" / std::to_string(release) / "update.zip",
              where / "update.zip");
    if (release == 2) {
        // Installed from the signed catalogue, whose serial the install keeps; release 1 is
        // laid as an installation made before releases were signed.
        std::ofstream(where / "releaseSerial", std::ios::binary) << "2\n";
        for (int i = 0; i < kBigFiles; ++i) {
            fs::create_directories((where / BigName(i)).parent_path());
            std::ofstream(where / BigName(i), std::ios::binary)
                << Noise(kBigFileSize, static_cast<std::uint32_t>(i));
        }
    }
}

bool WaitForFile(const fs::path& file, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + Scaled(timeout);
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class KillRoad : public ::testing::TestWithParam<int> {
  protected:
    TempDir m_dir;
    fs::path m_home = m_dir.path() / "home";
    fs::path m_install = m_home / "Teval" / "nV420Updater";
};

// The install stage runs for a few seconds from its journal on (three pauses of a second
// before the unpacking, 40 MiB to write); the kills are spread over them and a little past.
TEST_P(KillRoad, OldOrNewWholeAfterAKill) {
    const int kill = GetParam();
    std::mt19937 random(static_cast<std::uint32_t>(std::random_device()()));
    const auto delay = std::chrono::milliseconds(kill * 420 + random() % 200);
    std::cout << "killing " << delay.count() << " ms after the install began" << std::endl;

    const PrivateXServer x(m_dir.path() / "xvfb.log");
    SessionPaths paths = kPaths;
    paths.catalogue = MakeBigCatalogue(m_dir.path());
    Lay(1, m_install);
    const fs::path pictures =
        fs::current_path() / "e2e-pictures" / ("kill-" + std::to_string(kill));
    {
        const ServiceProcess service(paths, "big", m_dir.path());
        UpdaterSession session(paths, x.display(), m_home, m_dir.path() / "first", pictures);
        ASSERT_EQ(session.WaitForWindow(30s), kTitle + " v1.0");
        try {
            session.WaitForPage(1, {}, 30s);
            session.PressAccent(0);  // START
            session.WaitForPage(3, {1, 2}, 40s);
            session.PressAccent(0);  // UPDATE
            session.WaitForPage(4, {3}, 40s);
        } catch (const SessionError& e) {
            FAIL() << e.what();
        }
        ASSERT_TRUE(WaitForFile(m_install / "tempJournal", 120s)) << session.Output();
        std::this_thread::sleep_for(delay);
        session.Kill();
    }

    // Offline now: the next start finds whichever release the kill left.
    UpdaterSession again(paths, x.display(), m_home, m_dir.path() / "second", pictures);
    const std::string title = again.WaitForWindow(30s);
    ASSERT_TRUE(title == kTitle + " v1.0" || title == kTitle + " v1.1") << title;
    const int release = title == kTitle + " v1.0" ? 1 : 2;
    std::cout << "found release " << release << std::endl;
    // A committed install's backup goes in the background once the window is up.
    const auto deadline = std::chrono::steady_clock::now() + Scaled(30s);
    while ((fs::exists(m_install / "tempBackup") || fs::exists(m_install / "tempJournal")) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    again.Kill();
    // A kill during the downloads leaves the staging directory to the next worker, as ever.
    fs::remove_all(m_install / "tempFiles");
    const fs::path expected = m_dir.path() / "expected";
    Lay(release, expected);
    const std::vector<std::string> differences = TreeDifferences(expected, m_install);
    std::string text;
    for (const std::string& line : differences) {
        text += "  " + line + "\n";
    }
    EXPECT_TRUE(differences.empty()) << "release " << release << " is not whole:\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Instants, KillRoad, ::testing::Range(0, 10));

}  // namespace
