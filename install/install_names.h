// The install directory's own working names: the staging directory, the backup, journal and
// lock of an install that is under way, and the release serial. No archive entry and no driver
// directory may take them.
#pragma once

#include <array>
#include <string_view>

inline constexpr char kStagingName[] = "tempFiles";
inline constexpr char kBackupName[] = "tempBackup";
inline constexpr char kJournalName[] = "tempJournal";
// The journal's next content while it is written, before it replaces the journal.
inline constexpr char kNextJournalName[] = "tempJournal.new";
inline constexpr char kLockName[] = "tempLock";
// The highest release serial installed, written with the install it came with, so that an older
// release is never installed over a newer one.
inline constexpr char kReleaseSerialName[] = "releaseSerial";

inline constexpr std::array<std::string_view, 6> kWorkingNames = {
    kStagingName, kBackupName, kJournalName, kNextJournalName, kLockName, kReleaseSerialName};

// The working names of the install machinery itself, which a journal never names: acting on one
// would undo the journal, the backup or the lock. The release serial is not among them, since it
// is moved aside and restored with the installation it belongs to.
inline constexpr std::array<std::string_view, 5> kMachineryNames = {
    kStagingName, kBackupName, kJournalName, kNextJournalName, kLockName};
