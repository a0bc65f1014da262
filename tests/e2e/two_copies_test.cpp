// Two copies of the real program on one install directory, as an impatient double-click makes
// them, each clicked through to UPDATE, the second a moment after the first: the second waits
// for the first, neither shows page 5 over an emptied installation, and the install directory
// holds the new release whole, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "big_release.h"
#include "demo_build.h"
#include "install_tree.h"
#include "temp_dir.h"
#include "updater_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class TwoCopies : public ::testing::TestWithParam<int> {
  protected:
    TempDir m_dir;
    fs::path m_home = m_dir.path() / "home";
    fs::path m_install = m_home / "Teval" / "nV420Updater";
};

// Clicks the session through START to UPDATE's page.
void ToUpdatePage(UpdaterSession& session) {
    ASSERT_EQ(session.WaitForWindow(30s), kTitle + " v1.0");
    session.WaitForPage(1, {}, 30s);
    session.PressAccent(0);  // START
    session.WaitForPage(3, {1, 2}, 40s);
}

// The second UPDATE comes this many milliseconds after the first: while the first still
// probes, while it downloads, and about when its install stage begins.
TEST_P(TwoCopies, NeverPage5OverAnEmptiedInstallation) {
    const auto delay = std::chrono::milliseconds(GetParam());
    // A screen each, as two windows of one title could not be told apart on one.
    const PrivateXServer xFirst(m_dir.path() / "xvfb-first.log");
    const PrivateXServer xSecond(m_dir.path() / "xvfb-second.log");
    SessionPaths paths = kDemoPaths;
    paths.catalogue = MakeBigCatalogue(m_dir.path());
    LayRelease(1, m_install);
    const fs::path pictures =
        fs::current_path() / "e2e-pictures" / ("two-copies-" + std::to_string(GetParam()));
    const ServiceProcess service(paths, "big", m_dir.path());
    UpdaterSession first(paths, xFirst.display(), m_home, m_dir.path() / "first", pictures);
    UpdaterSession second(paths, xSecond.display(), m_home, m_dir.path() / "second", pictures);
    try {
        ToUpdatePage(first);
        ToUpdatePage(second);
        first.PressAccent(0);  // UPDATE
        std::this_thread::sleep_for(delay);
        second.PressAccent(0);
        first.WaitForPage(5, {3, 4}, 120s);
        second.WaitForPage(5, {3, 4}, 120s);
    } catch (const SessionError& e) {
        FAIL() << e.what() << "\nfirst:\n" << first.Output() << "\nsecond:\n" << second.Output();
    }
    first.Kill();
    second.Kill();
    const fs::path expected = m_dir.path() / "expected";
    LayRelease(2, expected);
    const std::vector<std::string> differences = TreeDifferences(expected, m_install);
    std::string text;
    for (const std::string& line : differences) {
        text += "  " + line + "\n";
    }
    EXPECT_TRUE(differences.empty()) << "release 2 is not whole:\n" << text;
}

INSTANTIATE_TEST_SUITE_P(SecondUpdateAfter, TwoCopies, ::testing::Values(200, 1000, 2500));

}  // namespace
