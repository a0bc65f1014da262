// What the install lock does the same on every platform: the wait, and the record of the locks
// that this program's own cleanup holds.
#include "install_lock.h"

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Between two tries while another copy holds the lock: short enough that the waiting copy
// follows at once, long enough to cost nothing.
constexpr std::chrono::milliseconds kRetryInterval(50);

std::string Key(const fs::path& installDir) {
    return installDir.lexically_normal().u8string();
}

// The directories whose lock this program's own cleanup holds.
struct OwnCleanups {
    std::mutex mutex;
    std::multiset<std::string> directories;
};

OwnCleanups& Cleanups() {
    static OwnCleanups cleanups;
    return cleanups;
}

bool OwnCleanupHolds(const fs::path& installDir) {
    OwnCleanups& cleanups = Cleanups();
    const std::lock_guard<std::mutex> guard(cleanups.mutex);
    return cleanups.directories.count(Key(installDir)) != 0;
}

}  // namespace

InstallLock::InstallLock(std::intptr_t native, fs::path directory)
    : m_native(native), m_directory(std::move(directory)) {}

InstallLock::~InstallLock() {
    // Released before it leaves the record, so that a waiter never takes this program's own
    // cleanup for another copy.
    CloseNative(m_native);
    if (m_ownCleanup) {
        OwnCleanups& cleanups = Cleanups();
        const std::lock_guard<std::mutex> guard(cleanups.mutex);
        cleanups.directories.erase(cleanups.directories.find(Key(m_directory)));
    }
}

void InstallLock::MarkAsOwnCleanup() {
    if (m_ownCleanup) {
        return;
    }
    OwnCleanups& cleanups = Cleanups();
    const std::lock_guard<std::mutex> guard(cleanups.mutex);
    cleanups.directories.insert(Key(m_directory));
    m_ownCleanup = true;
}

std::unique_ptr<InstallLock> InstallLock::Take(const fs::path& installDir,
                                               const std::function<void(bool)>& waiting,
                                               const std::function<bool()>& stop) {
    bool told = false;
    for (;;) {
        if (std::unique_ptr<InstallLock> lock = TryTake(installDir)) {
            if (told) {
                waiting(false);
            }
            return lock;
        }
        // This program's own cleanup of a committed install's backup ends by itself, soon;
        // the user has no other copy to look for.
        if (!told && !OwnCleanupHolds(installDir)) {
            waiting(true);
            told = true;
        }
        if (stop()) {
            return nullptr;
        }
        std::this_thread::sleep_for(kRetryInterval);
    }
}
