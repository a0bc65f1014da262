#include "download_worker.h"

#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "archive_download.h"
#include "install_directory.h"
#include "install_names.h"
#include "install_recovery.h"
#include "install_stage.h"
#include "installed_versions.h"
#include "output_file.h"
#include "release_serial.h"

namespace fs = std::filesystem;

namespace {

// The kind of local fault a failure of the worker's own steps is: what the box says of it.
LocalFault FaultOf(const std::exception& e) {
    if (dynamic_cast<const InstallFolderRefused*>(&e)) {
        return LocalFault::FolderRefused;
    }
    if (dynamic_cast<const FolderNotWritable*>(&e)) {
        return LocalFault::FolderNotWritable;
    }
    if (dynamic_cast<const NotTheSignedArchive*>(&e)) {
        // Fetching again would bring the same archive: it is not the maker's.
        return LocalFault::NotFromMaker;
    }
    if (dynamic_cast<const RollbackFailure*>(&e)) {
        return LocalFault::RollbackFailed;
    }
    if (dynamic_cast<const UntrustedJournalFailure*>(&e)) {
        return LocalFault::JournalUntrusted;
    }
    // The old installation is whole again.
    return LocalFault::InstallFailed;
}

}  // namespace

std::shared_ptr<DownloadWorker> DownloadWorker::Start(DownloadSettings settings,
                                                      std::shared_ptr<DownloadEvents> events) {
    auto worker = std::make_shared<DownloadWorker>(std::move(settings), std::move(events));
    try {
        std::thread([worker] { worker->run(); }).detach();
    } catch (const std::system_error&) {
        // Without a thread there is nobody to take the network-error route; the page stays as
        // it is, with CANCEL as the way out.
        return nullptr;
    }
    return worker;
}

DownloadWorker::DownloadWorker(DownloadSettings settings, std::shared_ptr<DownloadEvents> events)
    : m_settings(std::move(settings)),
      m_events(std::move(events)),
      m_staging(m_settings.updateToolPath / kStagingName) {}

void DownloadWorker::run() {
    try {
        VersionCheck();
    } catch (...) {
        // Only a report to the window that itself failed gets here, and there is no other way
        // to reach the window; an exception leaving the thread would end the program.
    }
}

void DownloadWorker::VersionCheck() {
    m_downloadTotalSize = 0;
    const fs::path& installDir = m_settings.updateToolPath;
    try {
        // The lock lives in the directory; it is made as a check makes it.
        CreateInstallDirectory(installDir);
        m_lock = InstallLock::Take(
            installDir, [this](bool waiting) { m_events->WaitingForOtherCopy(waiting); },
            [this] { return m_events->Abandoned(); });
    } catch (const std::exception& e) {
        LocalFailure(FaultOf(e), e.what());
        return;
    }
    if (!m_lock) {
        return;
    }
    if (!Recover()) {
        return;
    }
    // Chosen again under the lock: another copy may have installed since the check, and a
    // plan made for what is gone would remove what that copy put in its place.
    UpdateState& state = m_settings.state;
    const UpdatePlan checkedPlan = ChooseUpdatePlan(state);
    state.current_UpdateToolVersion.clear();
    state.current_nV420PackageVersion.clear();
    state.current_CP210x_VCP_DriverVersion.clear();
    std::optional<std::uint64_t> installedSerial;
    try {
        ReadInstalledVersions(installDir, m_settings.sysstr, state);
        if (m_settings.manifest) {
            installedSerial = ReadInstalledSerial(installDir);
        }
    } catch (const std::exception& e) {
        LocalFailure(LocalFault::VersionsUnreadable, e.what());
        return;
    }
    if (installedSerial && *installedSerial > m_settings.manifest->serial) {
        // The release checked is older than the one installed now; the check asks again.
        ReleaseDirectory();
        m_events->NewerReleaseInstalled();
        return;
    }
    const UpdatePlan plan = ChooseUpdatePlan(state);
    if (plan == UpdatePlan::Empty && checkedPlan != UpdatePlan::Empty) {
        // Another copy installed the update meanwhile: a stage now would only unpack its
        // leftovers again over what it just installed.
        ReleaseDirectory();
        ReportReady();
        return;
    }

    try {
        // Left unreported, a staging directory that cannot be made would strand the user on
        // page 4; the error page lets them try again.
        PrepareStaging();
    } catch (const std::exception& e) {
        LocalFailure(FaultOf(e), e.what());
        return;
    }
    bool downloading = false;
    try {
        m_downloadTotalSize = ProbePlan(plan);
        downloading = m_downloadTotalSize != 0;
        if (downloading) {
            m_events->ResetGaugeProgress(m_downloadTotalSize);
            for (Archive archive : PlanArchives(plan)) {
                Download(archive);
            }
        }
    } catch (const DiskError& e) {
        LocalFailure(LocalFault::InstallFailed, e.what());
        return;
    } catch (...) {
        NetworkError();
        return;
    }
    try {
        StageSettings stage{installDir, m_settings.sysstr, state.CP210x_VCP_DriverDirectory,
                            m_settings.pause};
        stage.manifest = m_settings.manifest;
        InstallStage(std::move(stage), *m_settings.disk).Run(*m_lock, plan, downloading);
    } catch (const std::exception& e) {
        // Ending quietly would leave page 4 stuck with no way to try again.
        LocalFailure(FaultOf(e), e.what());
        return;
    }
    ReleaseDirectory();
    ReportReady();
}

void DownloadWorker::ReportReady() {
    try {
        m_events->ShowReadyPage();
    } catch (...) {
        NetworkError();
    }
}

bool DownloadWorker::Recover() {
    InstallDisk& disk = *m_settings.disk;
    const fs::path& installDir = m_settings.updateToolPath;
    try {
        // A copy of the program stopped in the middle of its install, maybe since this one
        // started: what it left must not be read as an installation.
        RecoverInstall(disk, installDir);
    } catch (const UntrustedJournal& e) {
        LocalFailure(LocalFault::JournalUntrusted, e.what());
        return false;
    } catch (const std::exception& e) {
        // A committed install is whole: only its backup, held by a running tool, is left over.
        const bool committed = CommittedBackupLeft(disk, installDir);
        LocalFailure(committed ? LocalFault::InstallFailed : LocalFault::RollbackFailed,
                     std::string(committed ? "the last install's backup cannot be removed yet: "
                                           : "an interrupted install could not be undone: ") +
                         e.what());
        return false;
    }
    m_events->InstallationWhole();
    return true;
}

void DownloadWorker::PrepareStaging() {
    // Through the disk, which takes a link or a junction standing at tempFiles for what it is:
    // std::filesystem under mingw reads a junction as the folder it leads to, so it would empty
    // that folder and then download into it.
    InstallDisk& disk = *m_settings.disk;
    disk.RemoveAll(m_staging);
    disk.CreateDirectory(m_staging);
}

void DownloadWorker::ReleaseDirectory() {
    if (m_lock) {
        try {
            m_settings.disk->RemoveAll(m_staging);
        } catch (const DiskError&) {
            // Left for the next download, which removes it before it stages anything: a file
            // someone still holds, say.
        }
        m_lock.reset();
    }
}

void DownloadWorker::NetworkError() {
    ReleaseDirectory();
    m_events->NetworkError();
}

void DownloadWorker::LocalFailure(LocalFault kind, const std::string& cause) {
    ReleaseDirectory();
    m_events->LocalFailure(kind, cause);
}

void DownloadWorker::download_driver_folder() {
    DownloadToStaging(Archive::Driver);
}

void DownloadWorker::download_Tool_Update_folder() {
    DownloadToStaging(Archive::UpdateTool);
}

void DownloadWorker::download_intermediate_folder() {
    DownloadToStaging(Archive::Intermediate);
}

void DownloadWorker::download_files_folder() {
    DownloadToStaging(Archive::Firmware);
}

void DownloadWorker::Pause() const {
    std::this_thread::sleep_for(m_settings.pause);
}

fs::path DownloadWorker::StagingFile(Archive archive) const {
    if (archive == Archive::Driver &&
        !IsDriverDirectoryName(m_settings.state.CP210x_VCP_DriverDirectory, m_settings.sysstr)) {
        throw std::runtime_error(
            "the driver directory name is not one the install directory can "
            "hold apart from its own entries");
    }
    return m_staging / fs::u8path(ArchiveFileName(archive, m_settings.state));
}

std::uint64_t DownloadWorker::ProbePlan(UpdatePlan plan) {
    std::uint64_t total = 0;
    for (Archive archive : PlanArchives(plan)) {
        StagingFile(archive);
        const std::uint64_t size =
            ProbeArchiveSize(ArchiveAddress(archive, m_settings.state), m_settings.https);
        m_announced[archive] = size;
        // The total never exceeds kMaxArchiveSize, so the subtraction cannot wrap.
        if (size > kMaxArchiveSize - total) {
            throw std::runtime_error("the archives' sizes sum above " +
                                     std::to_string(kMaxArchiveSize));
        }
        total += size;
    }
    return total;
}

void DownloadWorker::Download(Archive archive) {
    switch (archive) {
        case Archive::Driver:
            return download_driver_folder();
        case Archive::UpdateTool:
            return download_Tool_Update_folder();
        case Archive::Intermediate:
            return download_intermediate_folder();
        case Archive::Firmware:
            return download_files_folder();
    }
}

void DownloadWorker::DownloadToStaging(Archive archive) {
    const fs::path file = StagingFile(archive);
    Pause();
    // The bytes written, not a fixed amount per block: short blocks would race the gauge to
    // its end long before the download is done.
    DownloadArchive(ArchiveAddress(archive, m_settings.state), file, m_settings.https,
                    m_announced[archive],
                    [this](std::size_t written) { m_events->SetGaugeProgress(written); });
}
