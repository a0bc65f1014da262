// The install lock on POSIX systems: flock() on the install directory itself, so that no lock
// file stands among the installation's entries. The kernel drops it when the process ends.
// Taking it needs no write access: a folder that cannot be written shows when the staging
// directory is made in it.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "install_lock.h"

std::unique_ptr<InstallLock> InstallLock::TryTake(const std::filesystem::path& installDir) {
    const int fd = ::open(installDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw DiskError("cannot lock " + installDir.u8string() + ": " +
                        std::generic_category().message(errno));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return nullptr;
        }
        throw DiskError("cannot lock " + installDir.u8string() + ": " +
                        std::generic_category().message(error));
    }
    return std::unique_ptr<InstallLock>(new InstallLock(fd, installDir));
}

void InstallLock::CloseNative(std::intptr_t native) {
    ::close(static_cast<int>(native));
}
