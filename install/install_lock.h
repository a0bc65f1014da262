// One copy of the program at a time changes the install directory: an exclusive lock, held for
// an install and for the recovery at start, so that a second copy never undoes the first copy's
// install halfway through it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

class InstallLock {
  public:
    // The lock, or nothing when another process (or another holder in this one) has it. Throws
    // DiskError when it cannot be asked for at all (the directory is missing, say).
    static std::unique_ptr<InstallLock> TryTake(const std::filesystem::path& installDir);

    ~InstallLock();
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

  private:
    explicit InstallLock(std::intptr_t native) : m_native(native) {}

    std::intptr_t m_native;  // the platform's descriptor or handle
};
