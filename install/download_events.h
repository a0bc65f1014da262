// What the download worker tells the window. The worker calls these on its own thread; the
// window's side turns each call into a call posted to the UI thread, in the order made.
#pragma once

#include <cstdint>
#include <string>

#include "local_fault.h"

class DownloadEvents {
  public:
    virtual ~DownloadEvents() = default;

    // Another copy of the updater holds the install lock and this worker waits for it, without
    // a time limit (true); the lock is taken after such a wait (false).
    virtual void WaitingForOtherCopy(bool waiting) = 0;

    // An interrupted install has been undone under the lock, or there was none: the old
    // installation is whole, whatever an earlier failure said.
    virtual void InstallationWhole() = 0;

    // Any thread: the window is gone, so a worker still waiting for the lock gives up.
    virtual bool Abandoned() const = 0;

    // The sum of the plan's archive sizes, above 0; comes before any progress.
    virtual void ResetGaugeProgress(std::uint64_t range) = 0;

    // Bytes just written to an archive.
    virtual void SetGaugeProgress(std::uint64_t amount) = 0;

    // A request of a probe or a download failed and the staging directory is gone: the window
    // records page 4 as its return page and raises its network-error notification.
    virtual void NetworkError() = 0;

    // Something on this computer failed: the staging directory could not be made, a file could
    // not be written, a downloaded archive is damaged, or a copy or an unpack failed; `kind`
    // says which kind of failure, and whether the old installation is whole again. The staging
    // directory is gone. The window goes to the error page as for NetworkError, but goes back
    // only when the user asks: the service answering again would only fetch the same archives
    // into the same failure. `cause` says what failed, in the system's words (the folder, the
    // disk's reason, the archive and its fault).
    virtual void LocalFailure(LocalFault kind, const std::string& cause) = 0;

    // Since the check, another copy installed a newer release than the one the check found:
    // nothing was installed, and the staging directory and the lock are gone. The window goes
    // back to page 2, whose check finds what is installed now.
    virtual void NewerReleaseInstalled() = 0;

    // The new installation is in place: the window shows page 5.
    virtual void ShowReadyPage() = 0;
};
