#include "install_recovery.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <thread>

#include "install_journal.h"
#include "install_names.h"

namespace fs = std::filesystem;

namespace {

std::optional<InstallJournal> ReadJournal(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseJournal(text);
}

}  // namespace

Recovery RecoverInstall(InstallDisk& disk, const fs::path& installDir) {
    const fs::path journalFile = installDir / kJournalName;
    const fs::path backup = installDir / kBackupName;
    // Left by a stop while a journal was written: the journal it was to replace still holds.
    disk.RemoveAll(installDir / kNextJournalName);
    if (disk.Type(journalFile) == fs::file_type::not_found) {
        return Recovery::Nothing;
    }
    std::optional<InstallJournal> journal = ReadJournal(journalFile);
    if (!journal) {
        // Never written like this by us; what the backup holds is all that can be restored.
        journal.emplace();
        if (disk.Type(backup) == fs::file_type::directory) {
            journal->moved = disk.List(backup);
        }
    }
    // The journal goes only once what it describes has been done on the device: a cut could
    // otherwise keep the journal's removal and lose the steps before it.
    if (journal->state == InstallJournal::State::Committed) {
        disk.RemoveAll(backup);
        disk.SyncDirectory(installDir);
        disk.RemoveAll(journalFile);
        return Recovery::Finished;
    }
    for (const std::string& name : journal->created) {
        disk.RemoveAll(installDir / fs::u8path(name));
    }
    for (const std::string& name : journal->moved) {
        const fs::path saved = backup / fs::u8path(name);
        // Not in the backup: never moved there, or already back.
        if (disk.Type(saved) == fs::file_type::not_found) {
            continue;
        }
        const fs::path entry = installDir / fs::u8path(name);
        disk.RemoveAll(entry);
        disk.Rename(saved, entry);
    }
    disk.RemoveAll(backup);
    disk.SyncDirectory(installDir);
    disk.RemoveAll(journalFile);
    return Recovery::RolledBack;
}

bool CommittedBackupLeft(InstallDisk& disk, const fs::path& installDir) {
    const fs::path journalFile = installDir / kJournalName;
    if (disk.Type(journalFile) == fs::file_type::not_found) {
        return false;
    }
    const std::optional<InstallJournal> journal = ReadJournal(journalFile);
    return journal && journal->state == InstallJournal::State::Committed;
}

std::unique_ptr<InstallLock> RecoverAtStart(const fs::path& installDir) {
    InstallDisk& disk = SystemDisk();
    if (disk.Type(installDir) != fs::file_type::directory) {
        return nullptr;
    }
    try {
        std::unique_ptr<InstallLock> lock = InstallLock::TryTake(installDir);
        if (!lock) {
            return nullptr;
        }
        if (CommittedBackupLeft(disk, installDir)) {
            return lock;
        }
        RecoverInstall(disk, installDir);
    } catch (const std::exception& e) {
        std::cout << "Unable to restore the installation: " << e.what() << std::endl;
    }
    return nullptr;
}

void FinishInBackground(const fs::path& installDir, std::unique_ptr<InstallLock> lock) {
    try {
        std::thread([installDir, lock = std::shared_ptr<InstallLock>(std::move(lock))] {
            try {
                RecoverInstall(SystemDisk(), installDir);
            } catch (const std::exception&) {
                // A file of the old tool still in use: the next start tries again.
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the backup waits for the next start.
    }
}
