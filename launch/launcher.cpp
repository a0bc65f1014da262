#include "launcher.h"

#include <optional>
#include <thread>

#include "build_settings.h"
#include "codesign.h"
#include "command_line.h"
#include "installed_versions.h"

namespace fs = std::filesystem;

void OpenWindowWorker::Start(Setup setup) {
    std::thread([setup = std::move(setup)] { run(setup); }).detach();
}

void OpenWindowWorker::run(const Setup& setup) {
    if (setup.sysstr == "Windows") {
        RunProcess(setup.installDir / fs::u8path(setup.cmd), {}, setup.installDir);
    } else {
        RunCommandWith(setup.openCommand, setup.cmd, setup.installDir);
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
    std::thread([worker] { worker->run(); }).detach();
    return worker;
}

void CloseWindowWorker::run() const {
    std::optional<std::string> entry;
    try {
        entry = FindUpdateToolEntry(m_setup.installDir, m_setup.sysstr);
    } catch (const fs::filesystem_error&) {
        // An install directory that cannot be listed holds no tool the user could be handed to.
        return;
    }
    if (!entry || !m_setup.verifySignature(m_setup.installDir / fs::u8path(*entry))) {
        return;
    }
    OpenWindowWorker::Start({*entry, m_setup.sysstr, m_setup.installDir, m_setup.openCommand});
    std::this_thread::sleep_for(m_setup.pause);
    m_setup.postForcedClose();
}
