// The install stage's file-system calls on Windows: wide "\\?\" paths, so that names past 260
// characters work; a read-only attribute cleared before a removal; retries for about two
// seconds while someone (an antivirus scanner, the indexer) holds a file briefly; and
// FlushFileBuffers on every file written and on directories, since neither closing a file nor
// MOVEFILE_WRITE_THROUGH (which flushes only a move done as a copy) puts it on the device.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "held_retry.h"
#include "install_disk.h"
#include "install_disk_win.h"
#include "install_lock.h"
#include "utf16_win.h"

namespace fs = std::filesystem;

namespace {

std::string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n != 0 && text ? std::wstring(text, n) : std::wstring();
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(error) : Utf8FromWide(message);
}

[[noreturn]] void Fail(const char* what, const fs::path& path, DWORD error) {
    throw DiskError(std::string(what) + " " + path.u8string() + ": " + SystemMessage(error));
}

// The form Windows takes as it stands, past MAX_PATH: absolute, backslashes only, no "." or
// ".." parts (the prefix turns off the system's own clean-up of them).
std::wstring LongPath(const fs::path& path) {
    const std::wstring native = path.native();
    if (native.rfind(LR"(\\?\)", 0) == 0) {
        return native;
    }
    std::wstring full = fs::absolute(path).lexically_normal().make_preferred().native();
    if (full.rfind(LR"(\\)", 0) == 0) {
        return LR"(\\?\UNC\)" + full.substr(2);
    }
    return LR"(\\?\)" + full;
}

// Runs `attempt` on `entries` while someone holds one of them briefly; returns the last error,
// or 0.
template <typename Attempt>
DWORD Retrying(Attempt attempt, const std::vector<std::wstring>& entries) {
    DWORD error = 0;
    RetryWhileHeld([&] {
        if (attempt()) {
            error = 0;
            return AttemptOutcome::Done;
        }
        error = GetLastError();
        return FailureOutcome(error, entries);
    });
    return error;
}

void ClearReadOnly(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    }
}

struct FindCloser {
    void operator()(HANDLE h) const { FindClose(h); }
};

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};

// Names below `dir` (a long path), "." and ".." aside; the error is 0 when the listing is whole.
std::vector<std::wstring> ListWide(const std::wstring& dir, DWORD& error) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    const std::wstring pattern = dir + L"\\*";
    const HANDLE first = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                          FindExSearchNameMatch, nullptr, 0);
    if (first == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return names;
    }
    const std::unique_ptr<void, FindCloser> find(first);
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileW(find.get(), &data));
    error = GetLastError() == ERROR_NO_MORE_FILES ? 0 : GetLastError();
    return names;
}

// Removes one entry and, for a real directory, what lies below it; a link or junction goes
// itself, its target stays. Returns the first error, with the path it struck.
DWORD RemoveTree(const std::wstring& path, std::wstring& failed) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return 0;
        }
        failed = path;
        return error;
    }
    ClearReadOnly(path);
    const bool directory = attributes & FILE_ATTRIBUTE_DIRECTORY;
    if (directory && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        DWORD error = 0;
        for (const std::wstring& name : ListWide(path, error)) {
            if (const DWORD e = RemoveTree(path + L"\\" + name, failed)) {
                return e;
            }
        }
        if (error) {
            failed = path;
            return error;
        }
    }
    const DWORD error = Retrying(
        [&] { return directory ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()); },
        {path});
    if (error) {
        failed = path;
    }
    return error;
}

class WindowsFile : public DiskFile {
  public:
    explicit WindowsFile(const fs::path& file) : m_file(file) {
        const std::wstring path = LongPath(file);
        ClearReadOnly(path);
        HANDLE h = INVALID_HANDLE_VALUE;
        const DWORD error = Retrying(
            [&] {
                h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
                return h != INVALID_HANDLE_VALUE;
            },
            {path});
        if (error) {
            Fail("cannot create", file, error);
        }
        m_handle.reset(h);
    }

    void Write(const char* data, std::size_t size) override {
        while (size > 0) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(m_handle.get(), data, chunk, &written, nullptr)) {
                Fail("cannot write", m_file, GetLastError());
            }
            data += written;
            size -= written;
        }
    }

    void Sync() override {
        if (!FlushFileBuffers(m_handle.get())) {
            Fail("cannot write", m_file, GetLastError());
        }
    }

    // Every file is flushed as it is closed, so that making a tree durable needs only its
    // directories: the old files moved into the backup may be held open by a running tool.
    void Close() override {
        Sync();
        if (!CloseHandle(m_handle.release())) {
            Fail("cannot write", m_file, GetLastError());
        }
    }

  private:
    fs::path m_file;
    std::unique_ptr<void, HandleCloser> m_handle;
};

// A directory's names reach the device through a handle of the directory itself, which only
// FILE_FLAG_BACKUP_SEMANTICS opens, with write access for FlushFileBuffers.
void FlushDirectory(const std::wstring& dir, const fs::path& shown) {
    HANDLE h = INVALID_HANDLE_VALUE;
    const DWORD error = Retrying(
        [&] {
            h = CreateFileW(dir.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            return h != INVALID_HANDLE_VALUE;
        },
        {dir});
    if (error) {
        Fail("cannot sync", shown, error);
    }
    const std::unique_ptr<void, HandleCloser> handle(h);
    if (!FlushFileBuffers(handle.get())) {
        Fail("cannot sync", shown, GetLastError());
    }
}

// `dir` and every directory below it; a link or junction is not followed.
void FlushDirectories(const std::wstring& dir, const fs::path& shown) {
    FlushDirectory(dir, shown);
    DWORD error = 0;
    for (const std::wstring& name : ListWide(dir, error)) {
        const std::wstring path = dir + L"\\" + name;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            FlushDirectories(path, shown / fs::path(name));
        }
    }
    if (error) {
        Fail("cannot list", shown, error);
    }
}

class WindowsDisk : public InstallDisk {
  public:
    fs::file_type Type(const fs::path& path) override {
        const DWORD attributes = GetFileAttributesW(LongPath(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return fs::file_type::not_found;
        }
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            return fs::file_type::symlink;
        }
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? fs::file_type::directory
                                                     : fs::file_type::regular;
    }

    std::vector<std::string> List(const fs::path& dir) override {
        DWORD error = 0;
        std::vector<std::string> names;
        for (const std::wstring& name : ListWide(LongPath(dir), error)) {
            names.push_back(Utf8FromWide(name));
        }
        if (error) {
            Fail("cannot list", dir, error);
        }
        return names;
    }

    void CreateDirectory(const fs::path& dir) override {
        if (!CreateDirectoryW(LongPath(dir).c_str(), nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
                // Not this install's fault: the folder refuses this user, which the box says.
                throw FolderNotWritable("cannot create " + dir.u8string() + ": " +
                                        SystemMessage(error));
            }
            if (error != ERROR_ALREADY_EXISTS || Type(dir) != fs::file_type::directory) {
                Fail("cannot create", dir, error);
            }
        }
    }

    void Rename(const fs::path& from, const fs::path& to) override {
        const std::wstring source = LongPath(from);
        const std::wstring target = LongPath(to);
        // Without MOVEFILE_REPLACE_EXISTING an entry at `to` is never replaced, and without
        // MOVEFILE_COPY_ALLOWED a move is a rename or nothing: it never copies.
        const DWORD error = Retrying(
            [&] { return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH); },
            {source, target});
        if (error) {
            Fail("cannot move", from, error);
        }
    }

    void RemoveAll(const fs::path& path) override {
        std::wstring failed;
        if (const DWORD error = RemoveTree(LongPath(path), failed)) {
            Fail("cannot remove", fs::path(failed), error);
        }
    }

    std::unique_ptr<DiskFile> Create(const fs::path& file) override {
        return std::make_unique<WindowsFile>(file);
    }

    void Replace(const fs::path& from, const fs::path& to) override {
        const std::wstring source = LongPath(from);
        const std::wstring target = LongPath(to);
        DWORD error = 0;
        RetryWhileHeld([&] {
            if (MoveFileExW(source.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                error = 0;
                return AttemptOutcome::Done;
            }
            error = GetLastError();
            // Replacing needs the target opened for deleting, which a reader who shares no
            // delete (a scanner on a journal just written) refuses as an access refusal.
            if (error == ERROR_ACCESS_DENIED && HeldWithoutDeleteSharing(target)) {
                return AttemptOutcome::Held;
            }
            return FailureOutcome(error, {source, target});
        });
        if (error) {
            Fail("cannot move", from, error);
        }
    }

    void SyncDirectory(const fs::path& dir) override { FlushDirectory(LongPath(dir), dir); }

    // Each file was flushed as the stage closed it; the directories hold the names.
    void MakeDurable(const fs::path& dir, const std::vector<std::string>&) override {
        FlushDirectories(LongPath(dir), dir);
    }

    std::uint64_t Available(const fs::path& dir) override {
        ULARGE_INTEGER available;
        if (!GetDiskFreeSpaceExW(LongPath(dir).c_str(), &available, nullptr, nullptr)) {
            Fail("cannot measure the free space of", dir, GetLastError());
        }
        return available.QuadPart;
    }
};

}  // namespace

bool DeletePending(const std::wstring& path) {
    const HANDLE h = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Every open of an entry whose delete is pending fails so; reading its attributes is
        // refused on hardly anything else.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    const std::unique_ptr<void, HandleCloser> handle(h);
    FILE_STANDARD_INFO info{};
    return GetFileInformationByHandleEx(handle.get(), FileStandardInfo, &info, sizeof(info)) &&
           info.DeletePending;
}

bool HeldWithoutDeleteSharing(const std::wstring& path) {
    const HANDLE h = CreateFileW(
        path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION;
    }
    CloseHandle(h);
    return false;
}

AttemptOutcome FailureOutcome(DWORD error, const std::vector<std::wstring>& entries,
                              const std::function<bool(const std::wstring&)>& pending) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        return AttemptOutcome::Held;
    }
    if (error == ERROR_ACCESS_DENIED) {
        for (const std::wstring& entry : entries) {
            if (pending(entry)) {
                return AttemptOutcome::Held;
            }
        }
    }
    return AttemptOutcome::Refused;
}

std::string ReadSmallFile(const fs::path& file, std::size_t limit) {
    const std::wstring path = LongPath(file);
    const auto refuse = [&file, limit](DWORD attributes, DWORD type, std::uint64_t size) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            throw NotASmallFile(file, "is a link");
        }
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) ||
            type != FILE_TYPE_DISK) {
            throw NotASmallFile(file, "is not a regular file");
        }
        if (size > limit) {
            throw NotASmallFile(file, "is larger than " + std::to_string(limit) + " bytes");
        }
    };
    const DWORD standing = GetFileAttributesW(path.c_str());
    if (standing == INVALID_FILE_ATTRIBUTES) {
        Fail("cannot read", file, GetLastError());
    }
    refuse(standing, FILE_TYPE_DISK, 0);
    // The link itself, should one have been put there since: it is refused, never followed.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        Fail("cannot read", file, GetLastError());
    }
    const std::unique_ptr<void, HandleCloser> handle(h);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        Fail("cannot read", file, GetLastError());
    }
    refuse(info.dwFileAttributes, GetFileType(h),
           (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    std::string content;
    char buffer[8192];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
            Fail("cannot read", file, GetLastError());
        }
        if (n == 0) {
            return content;
        }
        // It may grow while it is read.
        refuse(info.dwFileAttributes, FILE_TYPE_DISK, content.size() + n);
        content.append(buffer, n);
    }
}

InstallDisk& SystemDisk() {
    static WindowsDisk disk;
    return disk;
}
