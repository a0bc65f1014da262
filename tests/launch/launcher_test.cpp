#include "launcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "recording_tool.h"
#include "run_process.h"
#include "temp_dir.h"
#include "time_scale.h"
#include "unsorted_listing.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Polls every 5 ms on the calling thread, so whatever the condition reads must be guarded against
// the launcher's threads. It is tried before the clock is looked at: one that already holds
// returns true without a wait.
bool WaitFor(const std::function<bool()>& condition, Clock::duration timeout = 10s) {
    const auto deadline = Clock::now() + Scaled(timeout);
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// What the launcher did, as the window and the signature check saw it.
class Observed {
  public:
    // Keeps the time and not just a count, so that a test can measure the pause before the close.
    void closePosted() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closes.push_back(Clock::now());
    }
    // The entry is noted whether or not it is accepted, so a test can tell a refused entry from
    // one that was never checked.
    bool verify(const fs::path& entry) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_verified.push_back(entry);
        return m_accept;
    }
    // To be called before a worker starts, since verify reads the flag on the worker's thread.
    void reject() { m_accept = false; }
    // Returns a copy, which stays valid while the launcher's thread goes on adding.
    std::vector<Clock::time_point> closes() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closes;
    }
    std::vector<fs::path> verified() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_verified;
    }

  private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_closes;
    std::vector<fs::path> m_verified;
    bool m_accept = true;
};

class LauncherTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path installDir = dir.path() / "Teval" / "nV420Updater";
    // Script and log lie outside installDir, so neither is among the entries the launcher lists.
    RecordingTool opener{dir.path() / "open.sh", dir.path() / "open-log"};
    Observed observed;

    void SetUp() override { fs::create_directories(installDir); }

    // The folder check, the hold, the sleep and the start stay as Setup has them, so the start is
    // a real one. The callbacks point into this fixture, which is why a test that uses Start()
    // waits for the close, the worker's last step, before it ends.
    CloseWindowWorker::Setup setup(const std::string& sysstr,
                                   std::chrono::milliseconds pause = 0ms) {
        CloseWindowWorker::Setup s;
        s.installDir = installDir;
        s.sysstr = sysstr;
        s.postForcedClose = [this] { observed.closePosted(); };
        s.pause = pause;
        s.verifySignature = [this](const fs::path& entry, const EntryHold&) {
            return observed.verify(entry);
        };
        s.openCommand = opener.script().string();
        return s;
    }

    // An empty folder is enough: the launcher chooses by name, and the recording opener never
    // looks inside.
    void makeBundle(const std::string& name) { fs::create_directories(installDir / name); }
};

// An entry matches when its name contains "Upgrade", spelt just so, and ends in the platform's
// extension, also in exact case. ToolUpgrade100.app.zip has both parts but does not end in .app.
TEST_F(LauncherTest, StartsNothingWithoutAMatchingEntry) {
    const struct {
        const char* what;
        std::vector<std::string> bundles;
        std::vector<std::string> files;
        const char* sysstr;
    } cases[] = {
        {"empty install directory", {}, {}, "Darwin"},
        {"only lower-case upgrade", {"Toolupgrade100.app", "UPGRADE100.app"}, {}, "Darwin"},
        {"the other platform's extension", {}, {"ToolUpgrade100.exe"}, "Darwin"},
        {"the other platform's extension on Windows", {"ToolUpgrade100.app"}, {}, "Windows"},
        {"an extension in capitals", {"ToolUpgrade100.APP"}, {"ToolUpgrade100.EXE"}, "Darwin"},
        {"Upgrade without the extension", {"ToolUpgrade100"}, {"ToolUpgrade100.app.zip"}, "Darwin"},
    };
    for (const auto& c : cases) {
        fs::remove_all(installDir);
        fs::create_directories(installDir);
        for (const auto& b : c.bundles) {
            makeBundle(b);
        }
        for (const auto& f : c.files) {
            WriteFile(installDir / f, "#!/bin/sh\n");
        }
        // Clicked again and again, it stays without effect.
        for (int click = 0; click < 3; ++click) {
            CloseWindowWorker(setup(c.sysstr)).run();
        }
        // No entry reached the signature check, so the names themselves were turned down.
        EXPECT_TRUE(observed.verified().empty()) << c.what;
        EXPECT_TRUE(observed.closes().empty()) << c.what;
    }
    // A tool started by mistake would record its run a little later, so it gets time to show up
    // before the log is read.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(opener.runs().empty());
}

// Three ways for the listing to fail: the folder is missing, it is a plain file, or its
// permissions forbid reading it.
TEST_F(LauncherTest, AnInstallDirectoryThatCannotBeListedEndsSilently) {
    const fs::path missing = dir.path() / "missing";
    auto s = setup("Darwin");
    s.installDir = missing;
    EXPECT_NO_THROW(CloseWindowWorker(s).run());

    const fs::path notADirectory = dir.path() / "file";
    WriteFile(notADirectory, "");
    s.installDir = notADirectory;
    EXPECT_NO_THROW(CloseWindowWorker(s).run());

    if (geteuid() != 0) {  // permissions do not stop root from listing
        makeBundle("ToolUpgrade100.app");
        fs::permissions(installDir, fs::perms::none);
        EXPECT_NO_THROW(CloseWindowWorker(setup("Darwin")).run());
        // Given back so that the temporary folder can be cleared away afterwards.
        fs::permissions(installDir, fs::perms::owner_all);
    }
    EXPECT_TRUE(observed.verified().empty());
    EXPECT_TRUE(observed.closes().empty());
}

TEST_F(LauncherTest, AnInstallDirectoryThatFailsItsCheckStartsNothing) {
    makeBundle("ToolUpgrade100.app");
    WriteFile(installDir / "ToolUpgrade100.exe", "");
    for (const char* sysstr : {"Darwin", "Windows"}) {
        std::vector<fs::path> checked;
        bool held = false;
        auto s = setup(sysstr);
        s.checkFolder = [&](const fs::path& folder) -> HeldFolders {
            checked.push_back(folder);
            throw InstallFolderRefused({folder, FolderFault::Kind::OpenToOthers});
        };
        s.holdEntry = [&](const fs::path&) {
            held = true;
            return std::shared_ptr<EntryHold>();
        };
        EXPECT_NO_THROW(CloseWindowWorker(s).run());
        EXPECT_EQ(checked, std::vector<fs::path>{installDir}) << sysstr;
        EXPECT_FALSE(held) << sysstr;
    }
    EXPECT_TRUE(observed.verified().empty());
    EXPECT_TRUE(observed.closes().empty());
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(opener.runs().empty());
}

TEST_F(LauncherTest, ARejectedSignatureStartsNothing) {
    makeBundle("ToolUpgrade100.app");
    observed.reject();
    CloseWindowWorker(setup("Darwin")).run();
    // The one entry was asked about, so it was the verdict that stopped the launch.
    EXPECT_EQ(observed.verified(), std::vector<fs::path>{installDir / "ToolUpgrade100.app"});
    EXPECT_TRUE(observed.closes().empty());
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(opener.runs().empty());
}

TEST_F(LauncherTest, OpensTheBundleByNameInTheInstallDirectoryThenCloses) {
    makeBundle("Coordinator Upgrade 1.2.app");
    // Taken before the worker exists, so the time measured can only be longer than the pause,
    // never shorter.
    const auto started = Clock::now();
    CloseWindowWorker::Start(setup("Darwin", 300ms));
    ASSERT_TRUE(WaitFor([&] { return observed.closes().size() == 1; }));
    EXPECT_GE(observed.closes()[0] - started, 300ms);
    EXPECT_EQ(observed.verified(),
              std::vector<fs::path>{installDir / "Coordinator Upgrade 1.2.app"});
    ASSERT_TRUE(WaitFor([&] { return opener.runs().size() == 1; }));
    const RecordedRun run = opener.runs()[0];
    // The opener gets the bare name, blanks and all, as one argument; it resolves because the
    // opener runs in the install directory.
    EXPECT_EQ(run.args, std::vector<std::string>{"Coordinator Upgrade 1.2.app"});
    EXPECT_EQ(run.workingDir, fs::canonical(installDir).string());
    EXPECT_EQ(run.stdinTarget, "/dev/null");
}

TEST_F(LauncherTest, OnWindowsStartsTheExecutableWithoutArguments) {
    // The recording script bears the name of the entry itself, because on this path the launcher
    // runs the entry directly and not through the open command. "Windows" only selects the path;
    // the script runs on the POSIX system under the test.
    RecordingTool tool(installDir / "ToolUpgrade100.exe", dir.path() / "tool-log");
    CloseWindowWorker::Start(setup("Windows"));
    ASSERT_TRUE(WaitFor([&] { return tool.runs().size() == 1; }));
    EXPECT_TRUE(tool.runs()[0].args.empty());
    EXPECT_EQ(tool.runs()[0].workingDir, fs::canonical(installDir).string());
    EXPECT_TRUE(WaitFor([&] { return observed.closes().size() == 1; }));
    EXPECT_TRUE(opener.runs().empty());
}

TEST_F(LauncherTest, TakesTheFirstMatchingEntryInListingOrder) {
    // Returns the names in the order the folder lists them. The launcher must take the first of
    // these, so one that sorted the names before choosing would fail here.
    const std::vector<std::string> listed = MakeUnsortedListing(
        installDir, [](int i) { return "Tool" + std::to_string(i) + "Upgrade100.app"; },
        [](const fs::path& bundle) { fs::create_directories(bundle); });

    CloseWindowWorker::Start(setup("Darwin"));
    ASSERT_TRUE(WaitFor([&] { return opener.runs().size() == 1; }));
    EXPECT_EQ(opener.runs()[0].args, std::vector<std::string>{listed.front()});
    EXPECT_TRUE(WaitFor([&] { return observed.closes().size() == 1; }));
}

TEST_F(LauncherTest, PausesFiveSecondsAfterTheStartThenClosesEvenWithoutAStartThread) {
    makeBundle("ToolUpgrade100.app");
    for (const bool threadStarts : {true, false}) {
        SCOPED_TRACE(threadStarts ? "the launch-command thread starts"
                                  : "no launch-command thread can be created");
        std::vector<std::string> steps;
        // Defaults supplies the pause of 5000 ms that the steps below expect; replacing the sleep
        // records it without waiting.
        auto s =
            CloseWindowWorker::Defaults(installDir, "Darwin", [&] { steps.push_back("close"); });
        s.verifySignature = [&](const fs::path&, const EntryHold&) {
            steps.push_back("verify");
            return true;
        };
        s.startLaunchCommand = [&](const OpenWindowWorker::Setup& command) {
            steps.push_back("start " + command.cmd);
            // Settling reports that the start is over, which run() waits for once a thread was
            // started. When false is returned there is no thread to report anything, so run() must
            // go on without it.
            if (threadStarts) {
                command.settled->settle();
            }
            return threadStarts;
        };
        s.sleep = [&](std::chrono::milliseconds pause) {
            steps.push_back("sleep " + std::to_string(pause.count()) + " ms");
        };
        CloseWindowWorker(s).run();
        // The same steps in both rounds: the window closes even when the tool could not be
        // started.
        EXPECT_EQ(steps, (std::vector<std::string>{"verify", "start ToolUpgrade100.app",
                                                   "sleep 5000 ms", "close"}));
    }
}

// The start may wait for the user's consent as long as the user takes; ending the program
// meanwhile could lose the tool, so the pause waits for the start, but not for the tool's end.
TEST_F(LauncherTest, ThePauseBeginsOnceTheStartIsOverWhetherTheToolRunsOrNot) {
    WriteFile(installDir / "ToolUpgrade100.exe", "");
    for (const bool runs : {true, false}) {
        SCOPED_TRACE(runs ? "the tool runs" : "the start fails");
        std::mutex mutex;
        // Written by the launcher's thread and the launch-command thread and read by the test,
        // hence the mutex.
        std::vector<std::string> steps;
        const auto step = [&](const std::string& what) {
            std::lock_guard<std::mutex> lock(mutex);
            steps.push_back(what);
        };
        // The test decides when the prompt is answered and when the tool ends, so the order does
        // not hang on timing.
        std::promise<void> consent, toolEnds;
        std::shared_future<void> consentGiven = consent.get_future().share();
        std::shared_future<void> toolEnded = toolEnds.get_future().share();
        auto s = setup("Windows", 5000ms);
        s.sleep = [&](std::chrono::milliseconds) { step("pause"); };
        s.postForcedClose = [&] { step("close"); };
        s.startLaunchCommand = [&](OpenWindowWorker::Setup command) {
            // The futures are copied in because the launch-command thread is not joined and may
            // outlast this round, and with it the promises.
            command.runProgram = [&, consentGiven, toolEnded](
                                     const fs::path&, const fs::path&, void*,
                                     const std::function<void()>& started) {
                consentGiven.wait();
                ProcessResult result;
                result.started = runs;
                step(runs ? "tool runs" : "start failed");
                if (runs) {
                    // Reports that the tool is up while this call still blocks for the tool's
                    // whole life. In the failing round it is not called, and returning has to
                    // settle the start instead.
                    started();
                    toolEnded.wait();
                }
                return result;
            };
            // The real Start, so that the thread and the settling under test are the launcher's
            // own; only the program is replaced.
            return OpenWindowWorker::Start(std::move(command));
        };
        // On a thread of its own, because run() does not return before the consent that this
        // thread gives below.
        std::thread launcher([&] { CloseWindowWorker(s).run(); });
        // The user takes a while to answer the prompt.
        std::this_thread::sleep_for(200ms);
        consent.set_value();
        EXPECT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return !steps.empty() && steps.back() == "close";
        })) << "the window waited for the tool to end";
        // Only now may the tool end: the close has to be seen while it is still running.
        toolEnds.set_value();
        launcher.join();
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(steps, (std::vector<std::string>{runs ? "tool runs" : "start failed", "pause",
                                                   "close"}));
    }
}

TEST_F(LauncherTest, HoldsTheEntryBeforeTheCheckAndHandsTheHoldToTheStart) {
    makeBundle("ToolUpgrade100.app");
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "the entry is held" : "the entry cannot be held");
        std::vector<std::string> steps;
        auto s = setup("Darwin");
        s.holdEntry = [&](const fs::path& entry) {
            steps.push_back("hold " + entry.filename().string());
            // An empty pointer means that the entry could not be held. The launch must then stop
            // before the signature check, because nothing would keep the checked entry the same
            // until its start.
            return held ? EntryHold::Take(entry) : nullptr;
        };
        s.verifySignature = [&](const fs::path&, const EntryHold&) {
            steps.push_back("verify");
            return true;
        };
        s.startLaunchCommand = [&](const OpenWindowWorker::Setup& command) {
            // The hold has to travel with the command, so that it lasts until the tool has been
            // started.
            steps.push_back(command.hold ? "start, holding" : "start, holding nothing");
            command.settled->settle();
            return true;
        };
        CloseWindowWorker(s).run();
        const std::vector<std::string> expected =
            held ? std::vector<std::string>{"hold ToolUpgrade100.app", "verify", "start, holding"}
                 : std::vector<std::string>{"hold ToolUpgrade100.app"};
        EXPECT_EQ(steps, expected);
    }
    // One close from two rounds: the round without a hold posts none.
    EXPECT_EQ(observed.closes().size(), 1u);
}

TEST_F(LauncherTest, TheBuildsSignatureCheckKeepsAnUncheckedToolFromStarting) {
    // The real check of this build: with no checking command everything is refused; the
    // demo's wants a signature that its key confirms over the bundle as it is.
    const struct {
        const char* what;
        bool sign;
        bool changeAfterSigning;
        bool started;
    } cases[] = {
        {"unsigned", false, false, false},
#ifdef LAUNCH_DEMO_KEY
        {"signed, then a file changed", true, true, false},
        {"signed", true, false, true},
#endif
    };
    // A build without LAUNCH_DEMO_KEY has only the unsigned case; the two signed ones need the
    // demo's key and tools.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(installDir);
        const fs::path bundle = installDir / "Coordinator Upgrade 100.app";
        WriteFile(bundle / "Contents" / "MacOS" / "CoordinatorUpgrade", "#!/bin/sh\n");
        WriteFile(bundle / "Contents" / "Info.plist", "<plist/>\n");
#ifdef LAUNCH_DEMO_KEY
        if (c.sign) {
            ASSERT_TRUE(RunProcess(fs::path(DEMO_TOOLS_DIR) / "demo-sign-bundle",
                                   {LAUNCH_DEMO_KEY, bundle.string()}, dir.path())
                            .succeeded());
        }
        // Has to follow the signing, or the signature would cover the changed file and be
        // accepted.
        if (c.changeAfterSigning) {
            WriteFile(bundle / "Contents" / "Info.plist", "<plist></plist>\n");
        }
#endif
        std::vector<std::string> started;
        int closes = 0;
        // The signature check stays the one Defaults supplies; only the start and the sleep are
        // replaced below, so no tool runs and no five seconds pass.
        auto s = CloseWindowWorker::Defaults(installDir, "Darwin", [&] { ++closes; });
        s.startLaunchCommand = [&](const OpenWindowWorker::Setup& command) {
            started.push_back(command.cmd);
            command.settled->settle();
            return true;
        };
        s.sleep = [](std::chrono::milliseconds) {};
        CloseWindowWorker(s).run();
        EXPECT_EQ(started.size(), c.started ? 1u : 0u);
        EXPECT_EQ(closes, c.started ? 1 : 0);
    }
}

// An opener would read a leading dash as an option. With ./ in front, "-a Upgrade100.app" still
// names the same entry; a dash further on, as in Tool-Upgrade100.app, needs nothing.
TEST_F(LauncherTest, ANameThatBeginsWithADashReachesTheOpenCommandAsAName) {
    const struct {
        const char* cmd;
        const char* argument;
    } cases[] = {
        {"-a Upgrade100.app", "./-a Upgrade100.app"},
        {"--args Upgrade100.app", "./--args Upgrade100.app"},
        {"-", "./-"},
        {"Tool-Upgrade100.app", "Tool-Upgrade100.app"},
        {"ToolUpgrade100.app", "ToolUpgrade100.app"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        OpenWindowWorker::Setup command;
        command.cmd = cases[i].cmd;
        command.sysstr = "Darwin";
        command.installDir = installDir;
        command.openCommand = opener.script().string();
        // Called directly and not through Start, so the run is recorded by the time it returns.
        OpenWindowWorker::run(command);
        // The log grows over the cases, so case i is run number i + 1 and stands at index i.
        ASSERT_EQ(opener.runs().size(), i + 1) << cases[i].cmd;
        EXPECT_EQ(opener.runs()[i].args, std::vector<std::string>{cases[i].argument});
    }
}

TEST_F(LauncherTest, ClosesAfterThePauseEvenWhenTheToolFailsToStart) {
    makeBundle("ToolUpgrade100.app");
    WriteFile(installDir / "ToolUpgrade100.exe", "not a program");
    const struct {
        const char* sysstr;
        std::string openCommand;
    } cases[] = {
        {"Darwin", (dir.path() / "no-such-opener").string()},
        {"Darwin", ""},
        {"Windows", opener.script().string()},  // the entry is not executable
    };
    for (const auto& c : cases) {
        // The closes add up over the cases, so each one waits for one more than before.
        const auto before = observed.closes().size();
        auto s = setup(c.sysstr, 200ms);
        s.openCommand = c.openCommand;
        const auto started = Clock::now();
        CloseWindowWorker::Start(s);
        ASSERT_TRUE(WaitFor([&] { return observed.closes().size() == before + 1; })) << c.sysstr;
        EXPECT_GE(observed.closes().back() - started, 200ms) << c.sysstr;
    }
    // The opener is configured only in the Windows case, which does not use it, so its log stays
    // empty throughout.
    EXPECT_TRUE(opener.runs().empty());
}

TEST_F(LauncherTest, AnExceptionEndsTheLauncherQuietly) {
    makeBundle("ToolUpgrade100.app");
    // The check comes before the start, so its exception leaves nothing opened. The close comes
    // after the start, so by then the tool has been opened once.
    const struct {
        const char* what;
        bool verifyThrows;
        bool postThrows;
        std::size_t opened;
    } cases[] = {
        {"the signature check throws", true, false, 0},
        {"posting the close throws", false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = opener.runs().size();
        auto s = setup("Darwin");
        if (c.verifyThrows) {
            s.verifySignature = [](const fs::path&, const EntryHold&) -> bool {
                throw std::runtime_error("no verifier");
            };
        }
        if (c.postThrows) {
            s.postForcedClose = [] { throw std::runtime_error("no window"); };
        }
        // Thrown on its thread, it would end the whole program.
        EXPECT_NO_THROW(CloseWindowWorker(s).run());
        EXPECT_TRUE(WaitFor([&] { return opener.runs().size() == before + c.opened; }));
        // With no run expected, the wait above is over at once; this gives an unwanted run time to
        // appear.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(opener.runs().size(), before + c.opened);
    }
    EXPECT_TRUE(observed.closes().empty());
}

// Each click gets its own worker, and the second does not look for the first. Their 300 ms pauses
// overlap, so neither can rely on the window having closed.
TEST_F(LauncherTest, TwoQuickClicksStartTheToolTwiceAndPostTwoCloses) {
    makeBundle("ToolUpgrade100.app");
    CloseWindowWorker::Start(setup("Darwin", 300ms));
    CloseWindowWorker::Start(setup("Darwin", 300ms));
    ASSERT_TRUE(WaitFor([&] { return opener.runs().size() == 2; }));
    ASSERT_TRUE(WaitFor([&] { return observed.closes().size() == 2; }));
}

}  // namespace
