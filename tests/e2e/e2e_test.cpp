// The whole updater from the outside: the real program, built to ask the local update service,
// clicked through in an X server of its own for each road a user can take, and the install
// directory compared byte for byte with the catalogue afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo_build.h"
#include "install_tree.h"
#include "sha256.h"
#include "temp_dir.h"
#include "updater_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const SessionPaths& kPaths = kDemoPaths;

// An entry of the install directory as one release of the catalogue has it: an archive as
// downloaded, anything else as its archive unpacks; "releaseSerial" the serial that the catalogue
// of the release is signed with, its number.
struct Part {
    std::string name;
    int release;
};

fs::path Source(const Part& part) {
    const bool archive = part.name.size() > 4 && part.name.substr(part.name.size() - 4) == ".zip";
    return kPaths.catalogue / (archive ? "downloads" : "unpacked") / std::to_string(part.release) /
           part.name;
}

std::vector<Part> Release(int r) {
    return {{r == 1 ? "CoordinatorUpgrade-1.0.app" : "CoordinatorUpgrade-1.1.app", r},
            {"files", r},
            {"intermediate", r},
            {kDriver, r},
            {"update.zip", r}};
}

const std::string kSerial = "releaseSerial";
// The digest of the tool archive the program unzipped, of the release named.
const std::string kToolDigest = "releaseToolDigest";

std::vector<Part> With(std::vector<Part> parts, const std::vector<Part>& changes) {
    for (const Part& change : changes) {
        parts.erase(std::remove_if(parts.begin(), parts.end(),
                                   [&](const Part& p) { return p.name == change.name; }),
                    parts.end());
        if (change.release != 0) {
            parts.push_back(change);
        }
    }
    return parts;
}

// What a person does or sees, in order.
struct Step {
    enum Kind { See, Press, ServiceUp, Contents, BreakSignature, StaysOpen, Checks } kind;
    int page = 0;                        // See: the page that must come next
    std::set<int> via;                   // See: the pages that may show on the way
    std::size_t button = 0;              // Press: which gold button, from the left
    std::vector<Part> parts;             // Contents: the install directory now
    std::chrono::seconds timeout = 40s;  // See: at most; StaysOpen: at least
};

Step See(int page, std::set<int> via, std::chrono::seconds timeout = 40s) {
    return {Step::See, page, std::move(via), 0, {}, timeout};
}
Step Press(std::size_t button = 0) {
    return {Step::Press, 0, {}, button, {}, 0s};
}
// The service starts again on the same port, serving release 1.
Step ServiceUp() {
    return {Step::ServiceUp, 0, {}, 0, {}, 0s};
}
Step Contents(std::vector<Part> parts) {
    return {Step::Contents, 0, {}, 0, std::move(parts), 0s};
}
// A file is added to the installed release 1 tool after it was signed.
Step BreakSignature() {
    return {Step::BreakSignature, 0, {}, 0, {}, 0s};
}
// The program is still running after `atLeast`: longer than the launcher's pause before it
// closes the window, and the time the signature check takes.
Step StaysOpen(std::chrono::seconds atLeast) {
    return {Step::StaysOpen, 0, {}, 0, {}, atLeast};
}

// The service has been asked for the version document `count` times so far: no poll followed.
Step Checks(int count) {
    return {Step::Checks, count, {}, 0, {}, 0s};
}

const std::string kAddedAfterSigning = "CoordinatorUpgrade-1.0.app/Contents/Resources/added";

struct Scenario {
    const char* name;
    const char* catalogue;  // the root served from the start; nullptr while the service is down
    std::vector<Part> installed;
    std::vector<std::string> faults;  // control addresses called before the program starts
    std::vector<Step> steps;
    std::vector<Part> expected;  // the install directory at the end
    bool toolStarted;            // NEXT was clicked: the demo tool ran and the window closed
    std::vector<std::string> archiveRequests;  // the archives asked for, in order
};

// Each archive of a plan is asked for twice: all sizes first, then the downloads.
std::vector<std::string> Fetches(const std::vector<std::string>& archives, int rounds = 1) {
    std::vector<std::string> requests;
    for (int r = 0; r < rounds; ++r) {
        for (int pass = 0; pass < 2; ++pass) {
            for (const std::string& a : archives) {
                requests.push_back("/downloads/" + a);
            }
        }
    }
    return requests;
}

const std::vector<std::string> kFullPlan1 = {"1/" + kDriver + ".zip", "1/update.zip",
                                             "1/intermediate.zip", "1/files.zip"};

const Scenario kScenarios[] = {
    {"FreshInstallThroughNextToTheStartedTool",
     "release-1",
     {},
     {},
     {See(3, {1, 2}), Press(), See(4, {3}), See(5, {4}), Press()},
     With(Release(1), {{kSerial, 1}, {kToolDigest, 1}}),
     true,
     Fetches(kFullPlan1)},
    {"NewToolReplacesTheWholeInstallation",
     "release-2",
     Release(1),
     {},
     {See(3, {1, 2}), Press(), See(4, {3}), See(5, {4})},
     With(Release(2), {{kSerial, 2}, {kToolDigest, 2}}),
     false,
     Fetches({"2/" + kDriver + ".zip", "2/update.zip", "2/intermediate.zip", "2/files.zip"})},
    {"OnlyTheFirmwarePackageIsUpdated",
     "package-2",
     Release(1),
     {},
     {See(3, {1, 2}), Press(), See(4, {3}), See(5, {4})},
     // The package plan removes "update.zip" and does not fetch it again.
     With(Release(1), {{"files", 2}, {"intermediate", 2}, {"update.zip", 0}, {kSerial, 2}}),
     false,
     Fetches({"2/intermediate.zip", "2/files.zip"})},
    {"OnlyTheDriverIsUpdatedWithoutPage3",
     "driver-2",
     Release(1),
     {},
     {See(4, {1, 2}), See(5, {4})},
     With(Release(1), {{kDriver, 2}, {kSerial, 2}, {kToolDigest, 1}}),
     false,
     Fetches({"2/" + kDriver + ".zip"})},
    {"NothingToDoShowsPage5AtOnce",
     "release-1",
     Release(1),
     {},
     {See(5, {1, 2})},
     Release(1),
     false,
     {}},
    {"ServiceDownThenBackByItself",
     nullptr,
     {},
     {},
     // Page 7 polls every 10 s: page 2 must follow within one period, and the few seconds its
     // request and the repaint may take, without a click.
     {See(7, {1, 2}), ServiceUp(), See(2, {7}, 13s), See(3, {2})},
     {},
     false,
     {}},
    {"DownloadBreaksOffThenTryAgain",
     "release-1",
     {},
     // The first request for files.zip is its size, the second its download: spoil that one.
     {"/_control/fault?path=/downloads/1/files.zip&kind=stall-headers&ms=0&times=1",
      "/_control/fault?path=/downloads/1/files.zip&kind=truncate&times=1"},
     {See(3, {1, 2}), Press(), See(4, {3}), See(7, {4}), Contents({}), Press(), See(4, {7}),
      See(5, {4})},
     With(Release(1), {{kSerial, 1}, {kToolDigest, 1}}),
     false,
     // TRY AGAIN probes again and asks only for the rest of the archive that broke off: the
     // others were fetched whole and kept.
     [] {
         std::vector<std::string> requests = Fetches(kFullPlan1);
         requests.insert(requests.end(), kFullPlan1.begin(), kFullPlan1.end());
         requests.push_back(kFullPlan1.back());
         for (auto it = requests.end() - 5; it != requests.end(); ++it) {
             *it = "/downloads/" + *it;
         }
         return requests;
     }()},
    // Releases that are not the maker's as they are: the error page and its box, no poll, no
    // download, the installation as it was.
    {"AMissingReleaseManifestIsNotFromTheMaker",
     "release-2",
     Release(1),
     {"/_control/fault?path=/nv420test/appApi/get/nv420ToolMacVersion.sig&kind=status&code=404"},
     {See(6, {1, 2}), StaysOpen(12s), See(6, {6}), Checks(1)},
     Release(1),
     false,
     {}},
    {"AnOlderSignedReleaseThanTheInstalledOneIsNotInstalled",
     "release-2",
     With(Release(1), {{kSerial, 5}}),
     {},
     {See(6, {1, 2}), StaysOpen(12s), See(6, {6}), Checks(1)},
     With(Release(1), {{kSerial, 5}}),
     false,
     {}},
    {"ABrokenSignatureStartsNothingAndNextStaysClickable",
     "release-1",
     Release(1),
     {},
     {See(5, {1, 2}), BreakSignature(), Press(), StaysOpen(10s), See(5, {5}), Press(),
      StaysOpen(10s), See(5, {5})},
     Release(1),
     false,
     {}},
};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
    return text;
}

class EndToEnd : public ::testing::TestWithParam<Scenario> {
  protected:
    TempDir m_dir;
    fs::path m_home = m_dir.path() / "home";
    fs::path m_install = m_home / "Teval" / "nV420Updater";

    void Lay(const std::vector<Part>& parts, const fs::path& where) {
        fs::create_directories(where);
        for (const Part& part : parts) {
            if (part.name == kSerial) {
                std::ofstream(where / kSerial, std::ios::binary) << part.release << "\n";
            } else if (part.name == kToolDigest) {
                std::ofstream(where / kToolDigest, std::ios::binary)
                    << Sha256Hex(ReadFile(Source({"update.zip", part.release}))) << "\n";
            } else {
                CopyEntry(Source(part), where / part.name);
            }
        }
    }

    // `staging`: the staging directory may hold what a download left for the next one, which
    // is not part of the installation.
    void ExpectInstallDir(const std::vector<Part>& parts, const std::string& extraFile,
                          const std::string& extraContent, bool staging = false) {
        const fs::path expected = m_dir.path() / "expected";
        fs::remove_all(expected);
        Lay(parts, expected);
        if (!extraFile.empty()) {
            std::ofstream(expected / extraFile, std::ios::binary) << extraContent;
        }
        std::vector<std::string> differences = TreeDifferences(expected, m_install);
        if (staging) {
            differences.erase(std::remove_if(differences.begin(), differences.end(),
                                             [](const std::string& d) {
                                                 return d.find(": tempFiles") != std::string::npos;
                                             }),
                              differences.end());
        }
        EXPECT_TRUE(differences.empty()) << "install directory differs from the catalogue:\n"
                                         << Lines(differences);
    }
};

TEST_P(EndToEnd, Road) {
    const Scenario& s = GetParam();
    const PrivateXServer x(m_dir.path() / "xvfb.log");
    std::optional<ServiceProcess> service;
    if (s.catalogue) {
        service.emplace(kPaths, s.catalogue, m_dir.path());
        for (const std::string& fault : s.faults) {
            ASSERT_EQ(service->Control(fault), "ok\n") << fault;
        }
    }
    Lay(s.installed, m_install);

    // Pictures of a failure are kept beside the test, after its temporary folder has gone.
    const fs::path pictures = fs::current_path() / "e2e-pictures" / s.name;
    fs::remove_all(pictures);
    UpdaterSession session(kPaths, x.display(), m_home, m_dir.path(), pictures);
    const std::string title = session.WaitForWindow(30s);
    EXPECT_EQ(title, s.installed.empty() ? kTitle : kTitle + " v1.0");
    session.WaitForPage(1, {}, 30s);
    session.PressAccent(0);  // START

    std::string tampered;
    const std::string tamperedContent = "not signed\n";
    try {
        for (const Step& step : s.steps) {
            switch (step.kind) {
                case Step::See:
                    session.WaitForPage(step.page, step.via, step.timeout);
                    break;
                case Step::Press:
                    session.PressAccent(step.button);
                    break;
                case Step::ServiceUp:
                    service.emplace(kPaths, "release-1", m_dir.path());
                    break;
                case Step::Contents:
                    ExpectInstallDir(step.parts, "", "", true);
                    break;
                case Step::BreakSignature:
                    tampered = kAddedAfterSigning;
                    std::ofstream(m_install / tampered, std::ios::binary) << tamperedContent;
                    break;
                case Step::StaysOpen:
                    ASSERT_EQ(session.WaitForExit(step.timeout), std::nullopt) << session.Output();
                    break;
                case Step::Checks: {
                    ASSERT_TRUE(service);
                    std::istringstream lines(service->Control("/_control/requests"));
                    int checks = 0;
                    for (std::string line; std::getline(lines, line);) {
                        checks += line == "/nv420test/appApi/get/nv420ToolMacVersion";
                    }
                    EXPECT_EQ(checks, step.page) << session.Output();
                    break;
                }
            }
        }
    } catch (const SessionError& e) {
        FAIL() << e.what();
    }

    std::string marker;
    if (s.toolStarted) {
        // The launcher waits five seconds after starting the tool, then closes the window.
        const fs::path started = m_install / "demo-tool-started.txt";
        for (int i = 0; i < 150 && !fs::exists(started); ++i) {
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(fs::exists(started)) << "the demo tool did not start\n" << session.Output();
        marker = "Coordinator Upgrade 1.0 started in " + fs::canonical(m_install).string() + "\n";
        EXPECT_EQ(ReadFile(started), marker) << "the tool runs in the install directory";
        EXPECT_EQ(session.WaitForExit(15s), std::optional<int>(0)) << session.Output();
    }
    if (tampered.empty()) {
        ExpectInstallDir(s.expected, s.toolStarted ? "demo-tool-started.txt" : "", marker);
    } else {
        // Nothing else changed: the tool did not run, so it left no trace.
        ExpectInstallDir(s.expected, tampered, tamperedContent);
    }

    if (service) {
        std::vector<std::string> archives;
        std::istringstream lines(service->Control("/_control/requests"));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("/downloads/", 0) == 0) {
                archives.push_back(line);
            }
        }
        EXPECT_EQ(archives, s.archiveRequests);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, EndToEnd, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
