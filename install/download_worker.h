// The download worker: a background thread that fetches the archives an update needs into the
// staging directory and then installs them, reaching the window only through DownloadEvents.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "download_events.h"
#include "https_client.h"
#include "install_directory.h"
#include "install_disk.h"
#include "install_lock.h"
#include "release_manifest.h"
#include "resume_record.h"
#include "update_plan.h"
#include "update_state.h"

// Everything the worker reads, copied when it starts, so the window and the worker share
// nothing.
struct DownloadSettings {
    UpdateState state;
    std::string sysstr;
    std::filesystem::path updateToolPath;  // the install directory
    HttpsOptions https;
    std::chrono::milliseconds pause{1000};  // before each download and each ExtractZipFile
    InstallDisk* disk = &SystemDisk();      // what the install stage changes the disk through
    // The verified release manifest the archives must match; empty in an unsigned build.
    std::optional<ReleaseManifest> manifest = std::nullopt;
    // Waits before asking again for the rest of an archive; false when the window went in the
    // meantime. Empty: WaitUnlessAbandoned, asking the events.
    std::function<bool(std::chrono::milliseconds)> resumeWait = nullptr;
};

class DownloadWorker : public std::enable_shared_from_this<DownloadWorker> {
  public:
    // Starts a detached worker thread that owns the worker and the events until it ends;
    // nothing waits for it, and it does not keep the program alive. Empty when no thread can
    // be started: then nothing is reported.
    static std::shared_ptr<DownloadWorker> Start(DownloadSettings settings,
                                                 std::shared_ptr<DownloadEvents> events);

    DownloadWorker(DownloadSettings settings, std::shared_ptr<DownloadEvents> events);

    // The thread's body: VersionCheck, never throwing.
    void run();

    // The whole job. The install lock first, waited for as long as another copy of the
    // program holds it (the window hears that it waits, and a window that is gone ends the
    // wait); under the lock, the recovery of an interrupted install, the installed versions
    // and release serial read again (a release older than the one installed now goes back to
    // the check, NewerReleaseInstalled) and the plan chosen from them, then staging, probes,
    // downloads, the install stage and the removal of the staging directory; the lock goes before
    // the window hears how it ended. A failed request, or a report to the window that fails, takes
    // the network-error route; a failure on this computer (the lock, the recovery, the versions,
    // the staging directory, a file write, a damaged archive, the copy or an unpack) takes the
    // local-failure route with its kind. Throws only when a route's own report fails.
    void VersionCheck();

    // The network-error route: the lock goes, then the window hears of it. The staging
    // directory stays, for the next worker to continue the archives it holds.
    void NetworkError();

    // The same for a failure on this computer, which the window retries only when asked;
    // `cause` names it.
    void LocalFailure(LocalFault kind, const std::string& cause);

    void download_driver_folder();
    void download_Tool_Update_folder();
    void download_intermediate_folder();
    void download_files_folder();

    const std::filesystem::path& stagingDirectory() const { return m_staging; }

  private:
    // Undoes an interrupted install under the lock; false, after the local-failure route, when
    // that fails.
    bool Recover();
    // tempFiles made through the disk, with whatever stood there removed first (a link as a
    // link), except the partial archives of `plan` whose records name their addresses, and
    // those records. Throws FolderNotWritable when the folder refuses this user, and DiskError.
    void PrepareStaging(UpdatePlan plan);
    // Keeps a partial archive only when what is held fits what its probe announced and, in a
    // signed release, the signed size, which the announced size must be. Throws
    // NotTheSignedArchive.
    void MatchHeldToProbes();
    // Throws a local failure unless the disk has room for what is still to come.
    void CheckRoomForDownloads() const;
    // Lets the lock go, when this worker holds it, and removes the staging directory first
    // unless `keepStaging`: before the lock, the directory is another copy's.
    void ReleaseDirectory(bool keepStaging = false);
    std::filesystem::path RecordFile(Archive archive) const;
    void WriteRecord(Archive archive, const std::optional<ResumeRecord>& record);
    // Gives up what is held of `archive`: the file and its record go, and the gauge goes back.
    void Forget(Archive archive, std::uint64_t heldBytes);
    // Page 5, or the network-error route when the report fails.
    void ReportReady();
    void Pause() const;
    // Throws for a driver archive whose name IsDriverDirectoryName refuses.
    std::filesystem::path StagingFile(Archive archive) const;
    std::uint64_t ProbePlan(UpdatePlan plan);
    void Download(Archive archive);
    void DownloadToStaging(Archive archive);

    // What the staging directory holds of an archive from an earlier worker.
    struct Held {
        std::uint64_t bytes = 0;
        std::uint64_t length = 0;  // the whole, as its record says
        std::string validator;
    };

    DownloadSettings m_settings;
    std::shared_ptr<DownloadEvents> m_events;
    std::filesystem::path m_staging;
    std::unique_ptr<InstallLock> m_lock;
    // The install directory as it was checked, held until the worker ends: the install works
    // in it by path.
    HeldFolders m_folders;
    std::uint64_t m_downloadTotalSize = 0;
    std::map<Archive, std::uint64_t> m_announced;  // by the probes
    std::map<Archive, Held> m_held;
    std::uint64_t m_progress = 0;  // bytes the gauge shows as held
};
