// The install stage's file-system calls on POSIX systems: Linux, and macOS, whose flushes to the
// device differ.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "install_disk.h"
#include "install_lock.h"
#include "written_tree.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* what, const fs::path& path, int error) {
    throw DiskError(std::string(what) + " " + path.u8string() + ": " +
                    std::generic_category().message(error));
}

void Check(const char* what, const fs::path& path, const std::error_code& ec) {
    if (ec) {
        Fail(what, path, ec.value());
    }
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    // Closes and reports what close() said; the descriptor is gone either way.
    int release() { return ::close(std::exchange(m_fd, -1)); }

  private:
    int m_fd;
};

void WriteAll(int fd, const char* data, std::size_t size, const fs::path& file) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("cannot write", file, errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A descriptor of `dir` to sync, for the caller to own.
int OpenDirectory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        Fail("cannot sync", dir, errno);
    }
    return fd;
}

#if defined(__APPLE__)

// fsync() on macOS leaves the data in the drive's own cache, which writes it in any order;
// F_FULLFSYNC empties that cache too. Some file systems do not take it, and there fsync() is
// all there is.
int SyncToDevice(int fd) {
    return ::fcntl(fd, F_FULLFSYNC) == 0 ? 0 : ::fsync(fd);
}

// Each file and directory the install wrote to the drive's cache (WrittenTree); then one
// F_FULLFSYNC empties that cache, which is the barrier.
void SyncFileSystem(const fs::path& dir, const std::vector<std::string>& written) {
    for (const fs::path& path : WrittenTree(dir, written)) {
        FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
            Fail("cannot sync", path, errno);
        }
    }
    FileDescriptor fd(OpenDirectory(dir));
    if (SyncToDevice(fd.get()) != 0) {
        Fail("cannot sync", dir, errno);
    }
}

#else

int SyncToDevice(int fd) {
    return ::fsync(fd);
}

// One syncfs() puts the whole file system on the device, unzip's files included, at less cost
// than a flush of each file: on ext4, 3000 files flushed one by one took 1.3 times the stage.
void SyncFileSystem(const fs::path& dir, const std::vector<std::string>&) {
    FileDescriptor fd(OpenDirectory(dir));
    if (::syncfs(fd.get()) != 0) {
        Fail("cannot sync", dir, errno);
    }
}

#endif

class PosixFile : public DiskFile {
  public:
    explicit PosixFile(const fs::path& file)
        : m_file(file),
          m_fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666)) {
        if (m_fd.get() < 0) {
            Fail("cannot create", file, errno);
        }
    }

    void Write(const char* data, std::size_t size) override {
        WriteAll(m_fd.get(), data, size, m_file);
    }

    void Sync() override {
        if (SyncToDevice(m_fd.get()) != 0) {
            Fail("cannot write", m_file, errno);
        }
    }

    void Close() override {
        if (m_fd.release() != 0) {
            Fail("cannot write", m_file, errno);
        }
    }

  private:
    fs::path m_file;
    FileDescriptor m_fd;
};

class PosixDisk : public InstallDisk {
  public:
    fs::file_type Type(const fs::path& path) override {
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(path, ec).type();
        return ec ? fs::file_type::not_found : type;
    }

    std::vector<std::string> List(const fs::path& dir) override {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            names.push_back(it->path().filename().u8string());
        }
        Check("cannot list", dir, ec);
        return names;
    }

    void CreateDirectory(const fs::path& dir) override {
        std::error_code ec;
        fs::create_directory(dir, ec);
        if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
            ec == std::errc::read_only_file_system) {
            // Not this install's fault: the folder refuses this user, which the box says.
            throw FolderNotWritable("cannot create " + dir.u8string() + ": " + ec.message());
        }
        Check("cannot create", dir, ec);
        if (Type(dir) != fs::file_type::directory) {
            Fail("cannot create", dir, EEXIST);
        }
    }

    void Rename(const fs::path& from, const fs::path& to) override {
        // rename() would replace a file standing at `to`; the stage never means that.
        if (Type(to) != fs::file_type::not_found) {
            Fail("cannot move to", to, EEXIST);
        }
        if (::rename(from.c_str(), to.c_str()) != 0) {
            Fail("cannot move", from, errno);
        }
    }

    void RemoveAll(const fs::path& path) override {
        // Walked here rather than by the library's recursive removal, so that this seam decides
        // what is a folder to go into, and a link never is one.
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(path, ec).type();
        if (type == fs::file_type::not_found) {
            return;
        }
        Check("cannot remove", path, ec);
        if (type == fs::file_type::directory) {
            for (const std::string& name : List(path)) {
                RemoveAll(path / fs::u8path(name));
            }
        }
        fs::remove(path, ec);
        Check("cannot remove", path, ec);
    }

    std::unique_ptr<DiskFile> Create(const fs::path& file) override {
        return std::make_unique<PosixFile>(file);
    }

    void Replace(const fs::path& from, const fs::path& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) {
            Fail("cannot move", from, errno);
        }
    }

    void SyncDirectory(const fs::path& dir) override {
        FileDescriptor fd(OpenDirectory(dir));
        if (SyncToDevice(fd.get()) != 0) {
            Fail("cannot sync", dir, errno);
        }
    }

    void MakeDurable(const fs::path& dir, const std::vector<std::string>& written) override {
        SyncFileSystem(dir, written);
    }

    std::uint64_t Available(const fs::path& dir) override {
        std::error_code ec;
        const fs::space_info space = fs::space(dir, ec);
        Check("cannot measure the free space of", dir, ec);
        return space.available;
    }
};

}  // namespace

std::string ReadSmallFile(const fs::path& file, std::size_t limit) {
    const auto refuseType = [&file](mode_t mode) {
        if (S_ISLNK(mode)) {
            throw NotASmallFile(file, "is a link");
        }
        if (!S_ISREG(mode)) {
            throw NotASmallFile(file, "is not a regular file");
        }
    };
    const auto refuseSize = [&file, limit](std::uint64_t size) {
        if (size > limit) {
            throw NotASmallFile(file, "is larger than " + std::to_string(limit) + " bytes");
        }
    };
    // Looked at before it is opened: opening a device may already do something.
    struct stat standing {};
    if (::lstat(file.c_str(), &standing) != 0) {
        Fail("cannot read", file, errno);
    }
    refuseType(standing.st_mode);
    // Without blocking, a FIFO put there since opens at once, to be refused below, instead of
    // waiting for a writer.
    FileDescriptor fd(
        ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ELOOP) {
            throw NotASmallFile(file, "is a link");
        }
        Fail("cannot read", file, errno);
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) {
        Fail("cannot read", file, errno);
    }
    refuseType(opened.st_mode);
    refuseSize(static_cast<std::uint64_t>(opened.st_size));
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("cannot read", file, errno);
        }
        if (n == 0) {
            return content;
        }
        // It may grow while it is read.
        refuseSize(content.size() + static_cast<std::size_t>(n));
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

InstallDisk& SystemDisk() {
    static PosixDisk disk;
    return disk;
}
