// The launcher: finds the installed update tool, has its signature checked, starts it from a
// thread of its own and, after a pause, asks the window to close. Both threads are detached and
// never keep the program alive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "entry_hold.h"
#include "install_directory.h"
#include "run_process.h"

// Tells the launcher that the tool's start is over: it runs, or it could not be started. On
// Windows the start may wait for the user's consent for as long as the user takes, and the
// program must live until it returns.
class StartSettled {
  public:
    // Called once or more, from any thread.
    void settle();
    void wait();

  private:
    std::mutex m_mutex;
    std::condition_variable m_settled;
    bool m_done = false;
};

// The launch-command thread: starts the update tool and waits for the start command to end.
class OpenWindowWorker {
  public:
    struct Setup {
        std::string cmd;                   // the tool's entry name in the install directory
        std::string sysstr;                // the operating-system name
        std::filesystem::path installDir;  // working directory; holds the entry
        std::string openCommand;           // what opens a bundle on systems other than Windows
        // The entry as it was checked, let go once the tool runs; none in tests that start
        // the thread's body alone.
        std::shared_ptr<EntryHold> hold;
        // The window that owns a consent prompt on Windows; may be null.
        void* promptOwner = nullptr;
        // Settled once the tool runs or has failed to start; may be null.
        std::shared_ptr<StartSettled> settled;
        // Starts the Windows tool and waits for it; replaceable so that a test can make Windows
        // answer as a machine with consent prompts does.
        std::function<ProcessResult(const std::filesystem::path& program,
                                    const std::filesystem::path& workingDir, void* promptOwner,
                                    const std::function<void()>& started)>
            runProgram = [](const std::filesystem::path& program,
                            const std::filesystem::path& workingDir, void* promptOwner,
                            const std::function<void()>& started) {
                return RunProcess(program, {}, workingDir, started, promptOwner);
            };
    };

    // Runs `setup` on a new detached thread; false when no thread can be started.
    static bool Start(Setup setup);

    // The thread's body; the start's outcome is not used beyond settling, so a tool that fails
    // goes unnoticed. Never throws.
    static void run(const Setup& setup);
};

// The launcher thread started by NEXT on page 5 or CONTINUE on page 6.
class CloseWindowWorker {
  public:
    struct Setup {
        std::filesystem::path installDir;  // the caller's updateToolPath
        std::string sysstr;                // the caller's sysstr
        // Posts the forced close of the main window; called on the launcher thread.
        std::function<void()> postForcedClose;
        std::chrono::milliseconds pause{5000};
        // Waits out the pause on the launcher thread; replaceable so that the pause can be
        // seen without being waited for.
        std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
            std::this_thread::sleep_for(d);
        };
        // Holds the entry from before the signature check until the tool has started; null
        // when it cannot, which ends the launcher as a rejected signature does.
        std::function<std::shared_ptr<EntryHold>(const std::filesystem::path&)> holdEntry =
            EntryHold::Take;
        // Checks the held entry's signature.
        std::function<bool(const std::filesystem::path&, const EntryHold&)> verifySignature;
        // Throws unless the install directory is one that no other account can change; a tool
        // is started, with or without administrator rights, only from such a folder, held as it
        // was checked until the tool runs.
        std::function<HeldFolders(const std::filesystem::path&)> checkFolder =
            CheckInstallDirectory;
        // Starts the launch-command thread; false when no thread can be created.
        std::function<bool(OpenWindowWorker::Setup)> startLaunchCommand = OpenWindowWorker::Start;
        std::string openCommand;
        // The main window's handle, which owns the consent prompt on Windows; may be null.
        void* promptOwner = nullptr;
    };

    // A setup for the real window: the system's signature check and the built-in open command.
    static Setup Defaults(std::filesystem::path installDir, std::string sysstr,
                          std::function<void()> postForcedClose);

    // Starts a launcher with its own copy of `setup` on a new detached thread. The result only
    // names the launcher for whoever started it; the thread keeps its own state alive. Empty
    // when no thread can be started, which is as if no tool was found.
    static std::shared_ptr<CloseWindowWorker> Start(Setup setup);

    explicit CloseWindowWorker(Setup setup) : m_setup(std::move(setup)) {}

    // The launcher's body. Never throws: whatever fails before the signature is accepted ends
    // it as if no tool was found; after that it waits until the tool runs or its start has
    // failed, and the window closes once the pause that follows is over, whether or not the
    // tool could be started.
    void run() const;

  private:
    const Setup m_setup;
};
