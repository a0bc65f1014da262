// The install lock on Windows: "tempLock" in the install directory, opened with no sharing at
// all, so every other open of it fails while it is held, and deleted by the system when the
// handle closes, also when the process is killed.
#include <windows.h>

#include <string>

#include "install_lock.h"
#include "install_names.h"

namespace fs = std::filesystem;

namespace {

// A closed lock file refuses opens until the system has deleted it, which takes a moment
// longer when a scanner has it open too; a second covers that many times over.
constexpr int kDeniedTries = 20;
constexpr DWORD kDeniedPause = 50;  // milliseconds

HANDLE OpenLockFile(const fs::path& file) {
    return CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

[[noreturn]] void Fail(const fs::path& installDir, DWORD error) {
    throw DiskError("cannot lock " + installDir.u8string() + ": error " + std::to_string(error));
}

// Throws FolderNotWritable when a lasting ACCESS_DENIED on the lock file is this user's lack of
// rights, or an entry in the lock file's place that no copy of the program can open; returns
// when the folder takes a new file, so the lock file is one that is still being deleted.
void CheckWritable(const fs::path& installDir, const fs::path& lockFile) {
    const DWORD attributes = GetFileAttributesW(lockFile.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        throw FolderNotWritable(
            lockFile.u8string() + " cannot be written: the updater keeps its lock there, and a " +
            ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "folder" : "read-only file") +
            " stands in its place");
    }
    const fs::path probe = installDir / kWriteProbeName;
    const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return;
    }
    const DWORD error = GetLastError();
    // Another copy making its own probe at this instant could write here too.
    if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
        throw FolderNotWritable(installDir.u8string() + " cannot be written by this user: error " +
                                std::to_string(error));
    }
}

}  // namespace

std::unique_ptr<InstallLock> InstallLock::TryTake(const fs::path& installDir) {
    const fs::path file = installDir / kLockName;
    for (int tried = 1;; ++tried) {
        const HANDLE h = OpenLockFile(file);
        if (h != INVALID_HANDLE_VALUE) {
            return std::unique_ptr<InstallLock>(
                new InstallLock(reinterpret_cast<std::intptr_t>(h), installDir));
        }
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            return nullptr;
        }
        if (error != ERROR_ACCESS_DENIED) {
            Fail(installDir, error);
        }
        if (tried == kDeniedTries) {
            break;
        }
        Sleep(kDeniedPause);
    }
    CheckWritable(installDir, file);
    // A lock file whose delete waits for a handle that another program opened beside its
    // holder's: it goes when that handle does, as a held lock goes with its holder.
    return nullptr;
}

void InstallLock::CloseNative(std::intptr_t native) {
    CloseHandle(reinterpret_cast<HANDLE>(native));
}
