// The Windows install directory's access list and its check: the list the program builds, as a
// value a test can read, the judgement of a folder's owner and list, and the calls that look at,
// make and repair a folder, replaceable where Wine keeps no list and makes no junction.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "held_retry.h"
#include "install_directory.h"

// The security descriptor, in Windows' descriptor language (SDDL), of each folder the program
// makes for the install directory: protected from what the parent would pass on; full control
// for SYSTEM, the Administrators and the user `userSid` (a SID in its "S-1-..." form); read and
// execute for Users; every entry passed on to the files and folders made inside.
std::wstring InstallDirectorySddl(const std::wstring& userSid);

// The SID of the account this program runs as, in its "S-1-..." form. Throws std::system_error
// when the process's token cannot be read.
std::wstring CurrentUserSid();

enum class FolderVerdict {
    Trusted,             // no account but the trusted ones can change it
    LeftByOlderVersion,  // open to others, but only through the list inherited from its parent,
                         // and owned by the current user, who may give it a list of its own
    OpenToOthers,
};

// Judges a folder by its owner and access list (`descriptor`), entry by entry: Windows' own
// answer (GetEffectiveRightsFromAclW) is a stub under Wine. Trusted are SYSTEM, the
// Administrators, TrustedInstaller and `userSid`; anyone else who may write or create in the
// folder, or in what it passes on, delete it, or change its owner or list, opens it to others,
// as does an owner who is not trusted. Denying entries are not counted, which can only make the
// judgement stricter; an entry of a kind not known here counts as open.
FolderVerdict JudgeFolder(PSECURITY_DESCRIPTOR descriptor, const std::wstring& userSid);

// What the check sees of one folder, read through one handle that does not follow a link.
struct FolderLook {
    DWORD error = 0;  // ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when nothing stands there
    DWORD attributes = 0;
    std::shared_ptr<void> descriptor;  // the owner and the access list
    std::shared_ptr<void> handle;      // the folder held open, when it was looked at so
};

// Looks through a handle that shares everything and is closed at once: for what lies inside.
FolderLook LookAtFolder(const std::filesystem::path& folder);

// Looks through a handle kept in the result, opened to list the folder and read its attributes
// and list, with reading and writing shared but not deleting: while it lives nobody can rename,
// move or remove the folder, and it cannot be had while someone else has the folder open for
// deleting (ERROR_SHARING_VIOLATION), since an access granted at an open outlives any later
// change to the folder's list.
FolderLook HoldFolder(const std::filesystem::path& folder);

// The names in `folder`, "." and ".." aside; throws std::filesystem::filesystem_error.
std::vector<std::wstring> ListFolder(const std::filesystem::path& folder);

// Gives `folder` `dacl` as its protected list, unless it has become a link meanwhile; 0 or the
// system's error.
DWORD ProtectFolder(const std::filesystem::path& folder, PACL dacl);

// Drops the entries set on `entry` itself and lets it inherit its folder's list, unless it has
// become a link meanwhile; 0 or the system's error.
DWORD InheritList(const std::filesystem::path& entry);

using MakeFolder = std::function<BOOL(LPCWSTR, LPSECURITY_ATTRIBUTES)>;

struct FolderCalls {
    std::function<FolderLook(const std::filesystem::path&)> look = LookAtFolder;
    std::function<FolderLook(const std::filesystem::path&)> hold = HoldFolder;
    // Waits between the tries at holding a folder that someone else has open for a moment.
    RetrySleep sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    MakeFolder makeFolder = CreateDirectoryW;
    std::function<DWORD(const std::filesystem::path&, PACL)> protect = ProtectFolder;
    std::function<std::vector<std::wstring>(const std::filesystem::path&)> list = ListFolder;
    std::function<DWORD(const std::filesystem::path&)> inherit = InheritList;
};

// The handles that hold the judged folders.
class InstallFolderHold {
  public:
    std::vector<std::shared_ptr<void>> handles;
};

// CreateInstallDirectory (`repair` true) or CheckInstallDirectory (false) through `calls`.
HeldFolders CreateInstallDirectoryWith(const std::filesystem::path& dir, const FolderCalls& calls,
                                       bool repair);
