// The kinds of failure on this computer, which the service answering again cannot cure: what
// the worker, the check and the window agree on, so the one box over the error page can say
// what happened and the error page knows where TRY AGAIN leads.
#pragma once

enum class LocalFault {
    // The install stopped and the old installation is whole again.
    InstallFailed,
    // The installed versions could not be read; nothing was changed.
    VersionsUnreadable,
    // The install stopped and putting the old installation back failed too: its entries are
    // still in the backup, and the next install or start puts them back.
    RollbackFailed,
    // The install directory, or its lock, cannot be written by this user; nothing was changed.
    FolderNotWritable,
    // What arrived is not signed by the maker; nothing was changed.
    NotFromMaker,
    // The install directory holds an install journal that nothing acts on (cut short, of an
    // unknown format, or naming what is no entry of the directory): the directory was left as
    // it is, in whatever state that journal's install left it, and no install runs over it.
    JournalUntrusted,
    // The install directory, or its parent, is a link or can be changed by other accounts, so
    // nothing is read from it or started from it; nothing was changed.
    FolderRefused,
};

// The page TRY AGAIN shows: the download page after a failed install or an install directory
// that could not be written, the check otherwise, which reads everything again.
constexpr int FaultReturnPage(LocalFault kind) {
    switch (kind) {
        case LocalFault::InstallFailed:
        case LocalFault::RollbackFailed:
        case LocalFault::FolderNotWritable:
        case LocalFault::JournalUntrusted:
            return 4;
        case LocalFault::VersionsUnreadable:
        case LocalFault::NotFromMaker:
        case LocalFault::FolderRefused:
            break;
    }
    return 2;
}

// Whether the installation is whole as it was before the failure, so the box may say so. Under
// a journal nothing acts on, the directory is as it was, but an install may have stopped in it.
constexpr bool InstallationUnchanged(LocalFault kind) {
    return kind != LocalFault::RollbackFailed && kind != LocalFault::JournalUntrusted;
}
