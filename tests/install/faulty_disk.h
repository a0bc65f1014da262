// The real disk with chosen calls made to fail, as a full disk, a file held by another program
// or a stopped program would make them fail.
#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

#include "install_disk.h"

class FaultyDisk : public InstallDisk {
  public:
    enum class Mode {
        Once,        // only call N fails
        FromThenOn,  // call N and every call after it fail: the program has stopped there
    };

    // Calls are counted from 1; 0 fails none. Type() is not counted and never fails.
    explicit FaultyDisk(std::size_t failAt = 0, Mode mode = Mode::Once, int error = EIO);

    // Fails, besides, every call whose name ("Rename", "Write", ...) and path `fails` picks.
    void FailWhen(std::function<bool(const std::string& call, const std::filesystem::path&)> fails);
    // The next Available() answers this instead of asking the disk.
    void SetAvailable(std::uint64_t bytes);

    std::size_t calls() const { return m_calls; }

    std::filesystem::file_type Type(const std::filesystem::path& path) override;
    std::vector<std::string> List(const std::filesystem::path& dir) override;
    void CreateDirectory(const std::filesystem::path& dir) override;
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void RemoveAll(const std::filesystem::path& path) override;
    std::unique_ptr<DiskFile> Create(const std::filesystem::path& file) override;
    void Replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void SyncDirectory(const std::filesystem::path& dir) override;
    void MakeDurable(const std::filesystem::path& dir,
                     const std::vector<std::string>& written) override;
    std::uint64_t Available(const std::filesystem::path& dir) override;

    // Throws as the disk would when this call is one to fail.
    void Count(const char* call, const std::filesystem::path& path);

  private:
    std::size_t m_failAt;
    Mode m_mode;
    int m_error;
    std::size_t m_calls = 0;
    std::function<bool(const std::string&, const std::filesystem::path&)> m_fails;
    bool m_availableSet = false;
    std::uint64_t m_available = 0;
};
