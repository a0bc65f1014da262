// The real program killed at instants spread over a large install, then started again
// offline: its title names the old tool or the new one, and the install directory holds that
// release whole, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "big_release.h"
#include "demo_build.h"
#include "install_tree.h"
#include "temp_dir.h"
#include "time_scale.h"
#include "updater_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const SessionPaths& kPaths = kDemoPaths;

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
    LayRelease(1, m_install);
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
    LayRelease(release, expected);
    const std::vector<std::string> differences = TreeDifferences(expected, m_install);
    std::string text;
    for (const std::string& line : differences) {
        text += "  " + line + "\n";
    }
    EXPECT_TRUE(differences.empty()) << "release " << release << " is not whole:\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Instants, KillRoad, ::testing::Range(0, 10));

}  // namespace
