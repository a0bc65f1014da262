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
// Made and deleted at once on Windows, to learn whether the folder can be written at all.
inline constexpr char kWriteProbeName[] = "tempLock.probe";
// The highest release serial installed, written with the install it came with, so that an older
// release is never installed over a newer one.
inline constexpr char kReleaseSerialName[] = "releaseSerial";
// The SHA-256 of the tool archive that unzip unpacked and left at the top, written with that
// install, so that a later install knows the leftover for the one it installed.
inline constexpr char kToolDigestName[] = "releaseToolDigest";

inline constexpr std::array<std::string_view, 8> kWorkingNames = {
    kStagingName, kBackupName,     kJournalName,       kNextJournalName,
    kLockName,    kWriteProbeName, kReleaseSerialName, kToolDigestName};

// The working names of the install machinery itself, which a journal never names: acting on one
// would undo the journal, the backup or the lock. The release serial and the tool's digest are not
// among them, since they are moved aside and restored with the installation they belong to.
inline constexpr std::array<std::string_view, 6> kMachineryNames = {
    kStagingName, kBackupName, kJournalName, kNextJournalName, kLockName, kWriteProbeName};
