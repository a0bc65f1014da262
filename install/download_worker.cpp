#include "download_worker.h"

#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "archive_check.h"
#include "archive_download.h"
#include "install_directory.h"
#include "install_disk.h"
#include "install_names.h"
#include "install_recovery.h"
#include "install_stage.h"
#include "installed_versions.h"
#include "output_file.h"
#include "release_serial.h"
#include "resume_wait.h"

namespace fs = std::filesystem;

namespace {

// Room kept free beyond the archives, so that a check that passes leaves the disk writable.
constexpr std::uint64_t kDownloadSpaceMargin = 1 << 20;

// The window went while the worker waited to ask again: it ends without a word, the lock let
// go and what it fetched kept for the next worker.
struct WindowGone {};

std::string MegaBytes(std::uint64_t bytes) {
    return std::to_string((bytes + 999999) / 1000000) + " MB";
}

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
        m_folders = CreateInstallDirectory(installDir);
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
        PrepareStaging(plan);
    } catch (const std::exception& e) {
        LocalFailure(FaultOf(e), e.what());
        return;
    }
    bool downloading = false;
    try {
        m_downloadTotalSize = ProbePlan(plan);
        MatchHeldToProbes();
        downloading = m_downloadTotalSize != 0;
        if (downloading) {
            CheckRoomForDownloads();
            m_events->ResetGaugeProgress(m_downloadTotalSize);
            for (const auto& [archive, held] : m_held) {
                m_progress += held.bytes;
            }
            // The gauge goes on from what earlier workers fetched.
            if (m_progress != 0) {
                m_events->SetGaugeProgress(m_progress);
            }
            for (Archive archive : PlanArchives(plan)) {
                Download(archive);
            }
            // The stage takes every file of the staging directory for an archive.
            for (Archive archive : PlanArchives(plan)) {
                m_settings.disk->RemoveAll(RecordFile(archive));
            }
        }
    } catch (const WindowGone&) {
        ReleaseDirectory(true);
        return;
    } catch (const NotTheSignedArchive& e) {
        LocalFailure(LocalFault::NotFromMaker, e.what());
        return;
    } catch (const InstallFailure& e) {
        LocalFailure(LocalFault::InstallFailed, e.what());
        return;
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

void DownloadWorker::PrepareStaging(UpdatePlan plan) {
    // Through the disk, which takes a link or a junction standing at tempFiles for what it is:
    // std::filesystem under mingw reads a junction as the folder it leads to, so it would empty
    // that folder and then download into it.
    InstallDisk& disk = *m_settings.disk;
    m_held.clear();
    if (disk.Type(m_staging) != fs::file_type::directory) {
        disk.RemoveAll(m_staging);
        disk.CreateDirectory(m_staging);
        return;
    }
    // The plan's archives that the staging directory may hold, and the names that may stay.
    std::vector<Archive> archives;
    std::set<std::string> kept;
    for (Archive archive : PlanArchives(plan)) {
        if (archive == Archive::Driver &&
            !IsDriverDirectoryName(m_settings.state.CP210x_VCP_DriverDirectory,
                                   m_settings.sysstr)) {
            continue;
        }
        archives.push_back(archive);
        const std::string name = ArchiveFileName(archive, m_settings.state);
        kept.insert({name, name + kResumeRecordSuffix});
    }
    for (const std::string& name : disk.List(m_staging)) {
        if (kept.count(name) == 0) {
            disk.RemoveAll(m_staging / fs::u8path(name));
        }
    }
    for (Archive archive : archives) {
        const fs::path file = StagingFile(archive);
        const fs::path recordFile = RecordFile(archive);
        std::optional<ResumeRecord> record;
        if (disk.Type(file) == fs::file_type::regular) {
            // A record that cannot be read, or that is not a small file of its own, keeps nothing.
            try {
                record = ParseResumeRecord(ReadSmallFile(recordFile, kMaxResumeRecordSize));
            } catch (const DiskError&) {
            }
        }
        std::error_code error;
        const std::uintmax_t size = record ? fs::file_size(file, error) : 0;
        // Bytes from another address, or more than the whole, are not this archive's.
        if (record && !error && record->address == ArchiveAddress(archive, m_settings.state) &&
            size <= record->length) {
            m_held[archive] = {size, record->length, record->validator};
        } else {
            disk.RemoveAll(file);
            disk.RemoveAll(recordFile);
        }
    }
}

void DownloadWorker::MatchHeldToProbes() {
    for (const auto& [archive, announced] : m_announced) {
        const std::string name = ArchiveFileName(archive, m_settings.state);
        if (m_settings.manifest) {
            // Refused before any byte comes: an answer of another size is not the maker's.
            const ManifestArchive* signedArchive = m_settings.manifest->Find(name);
            if (!signedArchive) {
                throw NotTheSignedArchive(ArchiveAddress(archive, m_settings.state) +
                                          ": not an archive of the signed release");
            }
            if (signedArchive->size != announced) {
                throw NotTheSignedArchive(ArchiveAddress(archive, m_settings.state) +
                                          ": announces " + std::to_string(announced) +
                                          " bytes, the signed release's " + name + " has " +
                                          std::to_string(signedArchive->size));
            }
        }
        const auto held = m_held.find(archive);
        if (held != m_held.end() && held->second.length != announced) {
            m_settings.disk->RemoveAll(StagingFile(archive));
            m_settings.disk->RemoveAll(RecordFile(archive));
            m_held.erase(held);
        }
    }
}

void DownloadWorker::CheckRoomForDownloads() const {
    std::uint64_t needed = kDownloadSpaceMargin;
    for (const auto& [archive, announced] : m_announced) {
        const auto held = m_held.find(archive);
        needed += announced - (held == m_held.end() ? 0 : held->second.bytes);
    }
    const std::uint64_t available = m_settings.disk->Available(m_staging);
    if (available < needed) {
        throw InstallFailure("no space left in " + m_staging.u8string() +
                             " for the update's archives: " + MegaBytes(needed) + " needed, " +
                             MegaBytes(available) + " free");
    }
}

fs::path DownloadWorker::RecordFile(Archive archive) const {
    return m_staging / fs::u8path(ArchiveFileName(archive, m_settings.state) + kResumeRecordSuffix);
}

void DownloadWorker::WriteRecord(Archive archive, const std::optional<ResumeRecord>& record) {
    const fs::path file = RecordFile(archive);
    if (!record) {
        m_settings.disk->RemoveAll(file);
        return;
    }
    // Plain, not durable: a record that a power cut spoils is refused and the archive starts
    // again, and bytes it lost fail the whole-file check.
    OutputFile out(file);
    const std::string text = FormatResumeRecord(*record);
    out.Write(text.data(), text.size());
    out.Close();
}

void DownloadWorker::Forget(Archive archive, std::uint64_t heldBytes) {
    m_settings.disk->RemoveAll(StagingFile(archive));
    m_settings.disk->RemoveAll(RecordFile(archive));
    if (heldBytes == 0) {
        return;
    }
    // The gauge goes back by what was held, and only then.
    m_progress -= std::min(m_progress, heldBytes);
    m_events->ResetGaugeProgress(m_downloadTotalSize);
    if (m_progress != 0) {
        m_events->SetGaugeProgress(m_progress);
    }
}

void DownloadWorker::ReleaseDirectory(bool keepStaging) {
    if (m_lock) {
        try {
            if (!keepStaging) {
                m_settings.disk->RemoveAll(m_staging);
            }
        } catch (const DiskError&) {
            // Left for the next download, which removes it before it stages anything: a file
            // someone still holds, say.
        }
        m_lock.reset();
    }
}

void DownloadWorker::NetworkError() {
    // What arrived stays with its records: the next worker asks for the rest.
    ReleaseDirectory(true);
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
    ArchiveTransfer t;
    t.url = ArchiveAddress(archive, m_settings.state);
    t.file = StagingFile(archive);
    t.announced = m_announced[archive];
    const std::string name = ArchiveFileName(archive, m_settings.state);
    if (m_settings.manifest) {
        t.signedSize = m_settings.manifest->Find(name)->size;
    }
    if (const auto held = m_held.find(archive); held != m_held.end()) {
        t.held = held->second.bytes;
        t.validator = held->second.validator;
    }
    // Bytes from an earlier worker count as another answer's.
    bool assembled = t.held > 0;
    bool fetchedWholeAgain = false;
    std::size_t resumes = 0;
    Pause();
    for (;;) {
        AttemptResult attempt;
        if (t.held == 0 || t.held != t.announced) {
            attempt = DownloadAttempt(
                t, m_settings.https,
                [&](const std::optional<ResumeRecord>& record) { WriteRecord(archive, record); },
                [&] {
                    m_progress -= std::min(m_progress, t.held);
                    m_events->ResetGaugeProgress(m_downloadTotalSize);
                    if (m_progress != 0) {
                        m_events->SetGaugeProgress(m_progress);
                    }
                },
                // The bytes written, not a fixed amount per block: short blocks would race the
                // gauge to its end long before the download is done.
                [this](std::size_t written) {
                    m_progress += written;
                    m_events->SetGaugeProgress(written);
                });
            assembled = !attempt.fromStart && (assembled || attempt.gained > 0);
        }
        switch (attempt.end) {
            case AttemptResult::End::Restart:
                Forget(archive, t.held);
                t.held = 0;
                t.validator.clear();
                assembled = false;
                continue;
            case AttemptResult::End::Broken: {
                if (!attempt.resumable || attempt.gained < kResumeAfterGain ||
                    resumes == kResumeWaits.size()) {
                    throw HttpsError(attempt.failure);
                }
                const auto wait = kResumeWaits[resumes++];
                const bool waited =
                    m_settings.resumeWait
                        ? m_settings.resumeWait(wait)
                        : WaitUnlessAbandoned(wait, [this] { return m_events->Abandoned(); });
                if (!waited) {
                    throw WindowGone{};
                }
                assembled = true;
                continue;
            }
            case AttemptResult::End::Complete:
                break;
        }
        if (!assembled || fetchedWholeAgain) {
            // One answer, or the whole fetched again: the install stage's check judges it.
            return;
        }
        try {
            CheckArchiveWhole(t.file, name, m_settings.manifest,
                              name == "update.zip" && m_settings.sysstr != "Windows", m_staging);
            return;
        } catch (const std::exception&) {
            // Pieces that do not make the archive: the server's copy may have changed under a
            // validator that did not, or a partial was damaged. The whole, once, settles it.
            Forget(archive, t.held);
            t.held = 0;
            t.validator.clear();
            assembled = false;
            fetchedWholeAgain = true;
        }
    }
}
