// Bringing the install directory back to a whole installation after an install that did not
// end: at start-up, and when an install fails.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "install_disk.h"
#include "install_lock.h"

enum class Recovery {
    Nothing,     // no install was under way
    RolledBack,  // an install was under way: the old installation is back
    Finished,    // an install had been committed: its backup is gone
    SetAside,    // a backup without a journal: kept under a dated name, the rest untouched
};

// A journal that nothing acts on, because it is cut short, of a format this program does not
// write, or names an entry that is no plain entry of the install directory (a journal is data
// from the disk, not orders). The install directory is left as it is, and no install runs over
// it until the journal is gone: guessing at what it meant could mix the old and the new.
class UntrustedJournal : public std::runtime_error {
  public:
    UntrustedJournal(const std::filesystem::path& journal, const std::string& why);
};

// Needs the install lock. An install under way is undone: the names it created go and every
// entry it moved into the backup comes back. A committed one only loses its backup. The journal
// goes last, so an interruption here is taken up again by the next call. A backup without a
// journal, which no install of this program leaves, is renamed "tempBackup-" followed by the UTC
// date and time (YYYYMMDD-hhmmss), so that nothing merges into it and nothing of it is lost.
// Throws UntrustedJournal, changing nothing, or DiskError when a step fails; what is done stays
// done.
Recovery RecoverInstall(InstallDisk& disk, const std::filesystem::path& installDir);

// True when the install directory holds a committed install whose backup is still there.
bool CommittedBackupLeft(InstallDisk& disk, const std::filesystem::path& installDir);

// What a start of the program does before it reads the installed versions: with the lock, an
// interrupted install is undone at once. A committed install's backup is left for
// FinishInBackground, which gets the lock. Without the lock (another copy of the program is
// installing) the directory is left alone. Returns the lock while it has work left for it.
// Never throws: what fails here is tried again at the next start or install.
std::unique_ptr<InstallLock> RecoverAtStart(const std::filesystem::path& installDir);

// Removes a committed install's backup on a thread of its own, which holds `lock` until it is
// done; nothing waits for it.
void FinishInBackground(const std::filesystem::path& installDir, std::unique_ptr<InstallLock> lock);
