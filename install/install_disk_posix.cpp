// The install stage's file-system calls on POSIX systems.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "install_disk.h"
#include "install_lock.h"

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

    void Close() override {
        if (m_fd.release() != 0) {
            Fail("cannot write", m_file, errno);
        }
    }

  private:
    fs::path m_file;
    FileDescriptor m_fd;
};

// A rename or a new name in a directory lasts a crash only once the directory itself is synced.
void SyncDirectory(const fs::path& dir) {
    FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
        Fail("cannot sync", dir, errno);
    }
}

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

    void WriteDurably(const fs::path& file, const std::string& content) override {
        const fs::path next = fs::path(file).concat(".new");
        {
            FileDescriptor fd(::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
            if (fd.get() < 0) {
                Fail("cannot create", next, errno);
            }
            WriteAll(fd.get(), content.data(), content.size(), next);
            if (::fsync(fd.get()) != 0 || fd.release() != 0) {
                Fail("cannot write", next, errno);
            }
        }
        if (::rename(next.c_str(), file.c_str()) != 0) {
            Fail("cannot move", next, errno);
        }
        SyncDirectory(file.parent_path());
    }

    std::uint64_t Available(const fs::path& dir) override {
        std::error_code ec;
        const fs::space_info space = fs::space(dir, ec);
        Check("cannot measure the free space of", dir, ec);
        return space.available;
    }
};

}  // namespace

InstallDisk& SystemDisk() {
    static PosixDisk disk;
    return disk;
}
