// One copy of the program at a time changes the install directory: an exclusive lock on it.
//
// Who holds it, and for how long:
//   - an install (the download worker) takes it before it prepares the staging directory
//     "tempFiles" and holds it until that directory is gone again, through the downloads, the
//     install stage and the cleanup; everything it decides about the directory (the recovery
//     of an interrupted install, the installed versions, the plan) is decided under it;
//   - the recovery at start, and the removal of a committed install's backup after it.
// Only the holder touches the staging directory, the backup and the journal. InstallStage::Run
// takes the held lock as its proof.
//
// The lock is the kernel's or the system's, not a file's content: it goes with the process
// that holds it, also when that process is killed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "output_file.h"

// The install directory cannot be written by this user, or the entry that holds the lock is
// not one the program can open for writing. The text names the folder or the entry.
class FolderNotWritable : public DiskError {
  public:
    using DiskError::DiskError;
};

class InstallLock {
  public:
    // The lock, or nothing when another process (or another holder in this one) has it. Throws
    // FolderNotWritable as above, and DiskError when it cannot be asked for at all (the
    // directory is missing, say). On Windows, a lock file whose last holder has just closed it
    // refuses every open until the system has deleted it, with the same ACCESS_DENIED as a
    // folder this user may not write in; that answer is asked again for a moment, and when it
    // lasts, the folder is tried before another copy is taken to hold the lock.
    static std::unique_ptr<InstallLock> TryTake(const std::filesystem::path& installDir);

    // Waits for the lock without a time limit. `waiting(true)` is called once when another
    // holder turns out to have it (not while this program's own cleanup does, see
    // MarkAsOwnCleanup), and `waiting(false)` once the lock is taken after that. `stop` is
    // asked between tries; when it says so, the wait ends with nothing. Throws as TryTake does.
    static std::unique_ptr<InstallLock> Take(const std::filesystem::path& installDir,
                                             const std::function<void(bool waiting)>& waiting,
                                             const std::function<bool()>& stop);

    // This lock now serves this program's own removal of a committed install's backup, which
    // ends by itself, soon: a wait in this program for it is not a wait for another copy.
    void MarkAsOwnCleanup();

    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

    // The platform's descriptor or handle of the lock, for a program that must hold the lock as
    // long as it runs (see RunProcess).
    std::intptr_t native() const { return m_native; }

    // The install directory it locks, as it was given.
    const std::filesystem::path& directory() const { return m_directory; }

  private:
    InstallLock(std::intptr_t native, std::filesystem::path directory);
    static void CloseNative(std::intptr_t native);

    std::intptr_t m_native;  // the platform's descriptor or handle
    std::filesystem::path m_directory;
    bool m_ownCleanup = false;
};
