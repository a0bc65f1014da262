// The access list that the Windows install directory is made with, as a value a test can read,
// and the making of its folders with the call that makes one replaceable.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

// The security descriptor, in Windows' descriptor language (SDDL), of each folder the program
// makes for the install directory: protected from what the parent would pass on; full control
// for SYSTEM, the Administrators and the user `userSid` (a SID in its "S-1-..." form); read and
// execute for Users; every entry passed on to the files and folders made inside.
std::wstring InstallDirectorySddl(const std::wstring& userSid);

// The SID of the account this program runs as, in its "S-1-..." form. Throws std::system_error
// when the process's token cannot be read.
std::wstring CurrentUserSid();

// CreateInstallDirectory with the call that makes one folder replaceable: Wine keeps no access
// list, so a test sees what each folder is made with there.
using MakeFolder = std::function<BOOL(LPCWSTR, LPSECURITY_ATTRIBUTES)>;
void CreateInstallDirectoryWith(const std::filesystem::path& dir, const MakeFolder& makeFolder);
