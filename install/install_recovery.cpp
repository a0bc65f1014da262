#include "install_recovery.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include "entry_name_rules.h"
#include "install_journal.h"
#include "install_names.h"
#include "system_info.h"

namespace fs = std::filesystem;

UntrustedJournal::UntrustedJournal(const fs::path& journal, const std::string& why)
    : std::runtime_error("the install journal " + journal.u8string() + " " + why +
                         "; nothing acts on it, and the install directory is left as it is "
                         "until the journal is moved away") {}

namespace {

// The journal at `file` with every name checked. Throws UntrustedJournal, or DiskError when the
// file cannot be read.
InstallJournal ReadJournal(const fs::path& file, const fs::path& installDir) {
    std::string text;
    try {
        text = ReadSmallFile(file, kMaxJournalBytes);
    } catch (const NotASmallFile& e) {
        // A FIFO would hold the start up for ever, a link could bring another directory's
        // journal: neither is this directory's own.
        throw UntrustedJournal(file, e.why());
    }
    const std::optional<InstallJournal> journal = ParseJournal(text);
    if (!journal) {
        throw UntrustedJournal(file, "is cut short or of a format this updater does not write");
    }
    // The rules of the system the names are used on, whichever system wrote them.
    const std::string sysstr = QuerySystemInfo().system;
    for (const auto* names : {&journal->moved, &journal->created}) {
        for (const std::string& name : *names) {
            if (const auto fault = JournalNameFault(name, installDir.u8string(), sysstr)) {
                throw UntrustedJournal(file, "names " + *fault);
            }
        }
    }
    return *journal;
}

// "tempBackup-YYYYMMDD-hhmmss" for the time now in UTC, with "-2", "-3"... when taken.
fs::path SetAsideName(InstallDisk& disk, const fs::path& installDir) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    // Days since 1970-01-01 to the civil date (proleptic Gregorian), as std::gmtime would give
    // without its shared buffer: the background cleanup may run this beside the window.
    const long long days = seconds / 86400;
    const long long secondOfDay = seconds % 86400;
    const long long z = days + 719468;
    const long long era = z / 146097;
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long shifted = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    const long long month = shifted < 10 ? shifted + 3 : shifted - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char stamp[64];  // wide enough for any values, as the compiler checks
    std::snprintf(stamp, sizeof stamp, "%04lld%02lld%02lld-%02lld%02lld%02lld", year, month, day,
                  secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    const std::string base = std::string(kBackupName) + "-" + stamp;
    fs::path name = installDir / fs::u8path(base);
    for (int n = 2; disk.Type(name) != fs::file_type::not_found; ++n) {
        name = installDir / fs::u8path(base + "-" + std::to_string(n));
    }
    return name;
}

}  // namespace

Recovery RecoverInstall(InstallDisk& disk, const fs::path& installDir) {
    const fs::path journalFile = installDir / kJournalName;
    const fs::path backup = installDir / kBackupName;
    // Left by a stop while a journal was written: the journal it was to replace still holds.
    disk.RemoveAll(installDir / kNextJournalName);
    if (disk.Type(journalFile) == fs::file_type::not_found) {
        if (disk.Type(backup) == fs::file_type::not_found) {
            return Recovery::Nothing;
        }
        // Nothing tells which of its entries are older than the installation's own, and the
        // next install's rollback would merge its own backup into it.
        disk.Rename(backup, SetAsideName(disk, installDir));
        return Recovery::SetAside;
    }
    const InstallJournal journal = ReadJournal(journalFile, installDir);
    // The journal goes only once what it describes has been done on the device: a cut could
    // otherwise keep the journal's removal and lose the steps before it.
    if (journal.state == InstallJournal::State::Committed) {
        disk.RemoveAll(backup);
        disk.SyncDirectory(installDir);
        disk.RemoveAll(journalFile);
        return Recovery::Finished;
    }
    // The backup must be this directory's own: through a link there, the rollback would move
    // in whatever the link leads to.
    const fs::file_type backupType = disk.Type(backup);
    if (backupType != fs::file_type::directory && backupType != fs::file_type::not_found) {
        throw UntrustedJournal(
            journalFile, std::string("comes with a ") + kBackupName + " that is not a directory");
    }
    for (const std::string& name : journal.created) {
        disk.RemoveAll(installDir / fs::u8path(name));
    }
    std::vector<std::string> lost;
    for (const std::string& name : journal.moved) {
        const fs::path saved = backup / fs::u8path(name);
        const fs::path entry = installDir / fs::u8path(name);
        // Not in the backup: never moved there, or already back, and then it stands at the top.
        if (disk.Type(saved) == fs::file_type::not_found) {
            if (disk.Type(entry) == fs::file_type::not_found) {
                lost.push_back(name);
            }
            continue;
        }
        disk.RemoveAll(entry);
        disk.Rename(saved, entry);
    }
    if (!lost.empty()) {
        // The old installation is not whole: the journal and what the backup holds stay, and
        // nobody is told that it is back.
        std::string names;
        for (const std::string& name : lost) {
            names += (names.empty() ? "\"" : ", \"") + ShownName(name) + "\"";
        }
        throw DiskError("cannot put back " + names + " of " + installDir.u8string() + ": " +
                        backup.u8string() + " no longer holds it");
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
    try {
        return ReadJournal(journalFile, installDir).state == InstallJournal::State::Committed;
    } catch (const std::exception&) {
        // Left to RecoverInstall, which says why.
        return false;
    }
}

bool InstallUnderWay(InstallDisk& disk, const fs::path& installDir) {
    return disk.Type(installDir / kJournalName) != fs::file_type::not_found &&
           !CommittedBackupLeft(disk, installDir);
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
    lock->MarkAsOwnCleanup();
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
