// The install directory's own working names: the staging directory, and the backup, journal and
// lock of an install that is under way. No archive entry and no driver directory may take them.
#pragma once

#include <array>
#include <string_view>

inline constexpr char kStagingName[] = "tempFiles";
inline constexpr char kBackupName[] = "tempBackup";
inline constexpr char kJournalName[] = "tempJournal";
// The journal's next content while it is written, before it replaces the journal.
inline constexpr char kNextJournalName[] = "tempJournal.new";
inline constexpr char kLockName[] = "tempLock";
// Made and deleted at once on Windows, to learn whether the folder can be written at all.
inline constexpr char kWriteProbeName[] = "tempLock.probe";

inline constexpr std::array<std::string_view, 6> kWorkingNames = {
    kStagingName, kBackupName, kJournalName, kNextJournalName, kLockName, kWriteProbeName};
