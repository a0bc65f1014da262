#include "launcher.h"

#include <optional>
#include <system_error>
#include <thread>

#include "build_settings.h"
#include "codesign.h"
#include "command_line.h"
#include "installed_versions.h"

namespace fs = std::filesystem;

namespace {

// "open" would take a name that begins with "-" for an option; "./" keeps it the name of an
// entry of the working directory, which is the install directory.
std::string OpenArgument(const std::string& cmd) {
    return cmd.rfind('-', 0) == 0 ? "./" + cmd : cmd;
}

}  // namespace

void StartSettled::settle() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_settled.notify_all();
}

void StartSettled::wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_settled.wait(lock, [this] { return m_done; });
}

bool OpenWindowWorker::Start(Setup setup) {
    try {
        std::thread([setup = std::move(setup)] { run(setup); }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void OpenWindowWorker::run(const Setup& setup) {
    const auto settle = [&] {
        if (setup.settled) {
            setup.settled->settle();
        }
    };
    try {
        if (setup.sysstr == "Windows") {
            setup.runProgram(setup.installDir / fs::u8path(setup.cmd), setup.installDir,
                             setup.promptOwner, [&] {
                                 if (setup.hold) {
                                     setup.hold->release();
                                 }
                                 settle();
                             });
        } else {
            RunCommandWith(setup.openCommand, OpenArgument(setup.cmd), setup.installDir, settle);
        }
    } catch (...) {
        // The start's outcome goes unused anyway, and an exception leaving the thread would
        // end the program.
    }
    // A start that failed settles here, as one that ran settled when it began.
    settle();
}

CloseWindowWorker::Setup CloseWindowWorker::Defaults(fs::path installDir, std::string sysstr,
                                                     std::function<void()> postForcedClose) {
    Setup setup;
    setup.installDir = std::move(installDir);
    setup.sysstr = std::move(sysstr);
    setup.postForcedClose = std::move(postForcedClose);
    setup.verifySignature = VerifyCodeSignature;
    setup.openCommand = build_settings::kOpenCommand;
    return setup;
}

std::shared_ptr<CloseWindowWorker> CloseWindowWorker::Start(Setup setup) {
    auto worker = std::make_shared<CloseWindowWorker>(std::move(setup));
    try {
        std::thread([worker] { worker->run(); }).detach();
    } catch (const std::system_error&) {
        // As when no tool is found: nothing happens, and the button can be clicked again.
        return nullptr;
    }
    return worker;
}

void CloseWindowWorker::run() const {
    try {
        HeldFolders folders = m_setup.checkFolder(m_setup.installDir);
        const std::optional<std::string> entry =
            FindUpdateToolEntry(m_setup.installDir, m_setup.sysstr);
        if (!entry) {
            return;
        }
        // Held before the check, so the file that was checked is the file that starts.
        const fs::path path = m_setup.installDir / fs::u8path(*entry);
        std::shared_ptr<EntryHold> hold = m_setup.holdEntry(path);
        if (!hold) {
            return;
        }
        hold->keepFolders(std::move(folders));
        if (!m_setup.verifySignature(path, *hold)) {
            return;
        }
        // A launch-command thread that cannot be created is a tool that failed to start, which
        // goes unnoticed: the window closes after the pause all the same. The pause begins only
        // once the start is over, since ending the program while the shell waits for the
        // user's consent could lose the tool.
        OpenWindowWorker::Setup command;
        command.cmd = *entry;
        command.sysstr = m_setup.sysstr;
        command.installDir = m_setup.installDir;
        command.openCommand = m_setup.openCommand;
        command.hold = std::move(hold);
        command.promptOwner = m_setup.promptOwner;
        const auto settled = std::make_shared<StartSettled>();
        command.settled = settled;
        if (m_setup.startLaunchCommand(std::move(command))) {
            settled->wait();
        }
        m_setup.sleep(m_setup.pause);
        m_setup.postForcedClose();
    } catch (...) {
        // An install directory that fails its check or cannot be listed, a signature check or
        // a post that fails: the launcher ends silently, as when no tool is found, since an
        // exception leaving the thread would end the program.
    }
}
