#include "launcher.h"

#include <optional>
#include <system_error>
#include <thread>

#include "build_settings.h"
#include "codesign.h"
#include "command_line.h"
#include "installed_versions.h"

namespace fs = std::filesystem;

bool OpenWindowWorker::Start(Setup setup) {
    try {
        std::thread([setup = std::move(setup)] { run(setup); }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void OpenWindowWorker::run(const Setup& setup) {
    try {
        if (setup.sysstr == "Windows") {
            RunProcess(setup.installDir / fs::u8path(setup.cmd), {}, setup.installDir);
        } else {
            RunCommandWith(setup.openCommand, setup.cmd, setup.installDir);
        }
    } catch (...) {
        // The start's outcome goes unused anyway, and an exception leaving the thread would
        // end the program.
    }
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
        const std::optional<std::string> entry =
            FindUpdateToolEntry(m_setup.installDir, m_setup.sysstr);
        if (!entry || !m_setup.verifySignature(m_setup.installDir / fs::u8path(*entry))) {
            return;
        }
        if (!OpenWindowWorker::Start(
                {*entry, m_setup.sysstr, m_setup.installDir, m_setup.openCommand})) {
            // Nothing was started, so closing the window would hand the user to nothing.
            return;
        }
        std::this_thread::sleep_for(m_setup.pause);
        m_setup.postForcedClose();
    } catch (...) {
        // An install directory that cannot be listed, a signature check or a post that fails:
        // the launcher ends silently, as when no tool is found, since an exception leaving the
        // thread would end the program.
    }
}
