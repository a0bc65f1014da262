// The install lock on Windows: "tempLock" in the install directory, opened with no sharing at
// all, so every other open of it fails while it is held, and deleted by the system when the
// handle closes, also when the process is killed.
#include <windows.h>

#include "install_lock.h"
#include "install_names.h"
#include "output_file.h"

std::unique_ptr<InstallLock> InstallLock::TryTake(const std::filesystem::path& installDir) {
    const std::filesystem::path file = installDir / kLockName;
    const HANDLE h =
        CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A handle still open elsewhere, or one closing with its delete still pending.
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) {
            return nullptr;
        }
        throw DiskError("cannot lock " + installDir.u8string() + ": error " +
                        std::to_string(error));
    }
    return std::unique_ptr<InstallLock>(new InstallLock(reinterpret_cast<std::intptr_t>(h)));
}

InstallLock::~InstallLock() {
    CloseHandle(reinterpret_cast<HANDLE>(m_native));
}
