// The file-system calls of the install stage and its recovery, behind one narrow interface, so a
// test can make any one of them fail as a full disk, a locked file or a kill would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "output_file.h"

// A file being written from its start.
class DiskFile {
  public:
    virtual ~DiskFile() = default;
    virtual void Write(const char* data, std::size_t size) = 0;
    // Puts what was written on the device, so that a power cut keeps it; the file's name lasts
    // only once its directory is synced too.
    virtual void Sync() = 0;
    // Flushes and closes; a file dropped without Close() is closed without a check.
    virtual void Close() = 0;
};

// Every failure throws DiskError naming the path and the system's reason.
class InstallDisk {
  public:
    virtual ~InstallDisk() = default;

    // What stands at `path`, links not followed; not_found when nothing does. Never throws:
    // anything that cannot be asked counts as not found.
    virtual std::filesystem::file_type Type(const std::filesystem::path& path) = 0;

    // The names in `dir`, in the file system's order.
    virtual std::vector<std::string> List(const std::filesystem::path& dir) = 0;

    // One directory, whose parent exists; a directory already there is fine.
    virtual void CreateDirectory(const std::filesystem::path& dir) = 0;

    // Moves an entry to a name where nothing stands, on the same file system.
    virtual void Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

    // Moves a file onto another of the same directory in one step: `to` names the old file or
    // the new one, never neither.
    virtual void Replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

    // Removes an entry with everything below it; a link goes, not what it points to. Nothing
    // there is fine.
    virtual void RemoveAll(const std::filesystem::path& path) = 0;

    // A new file, replacing a file of that name.
    virtual std::unique_ptr<DiskFile> Create(const std::filesystem::path& file) = 0;

    // Puts the names of `dir` on the device: what was created, renamed or removed in it so far
    // is kept by a power cut.
    virtual void SyncDirectory(const std::filesystem::path& dir) = 0;

    // Puts on the device what an install wrote below the install directory `dir`, as it stands:
    // the entries `written` (names at its top) with everything below them, file contents and
    // names, whoever wrote them, unzip included, and the names of `dir` and of its backup. Until
    // then a power cut may keep any part of the changes. Where files are flushed one by one
    // (macOS), nothing else is opened: a file of the old installation or of the user's that this
    // user cannot read is none of the install's business. Elsewhere the whole file system or
    // every directory below `dir` is flushed, which opens no file.
    virtual void MakeDurable(const std::filesystem::path& dir,
                             const std::vector<std::string>& written) = 0;

    // Replaces `file` with `content` so that after a crash it holds the old or the new content,
    // whole, and the new one once this returns, a power cut included: the content goes to a
    // file of its own, synced, replaces `file`, and the directory is synced.
    void WriteDurably(const std::filesystem::path& file, const std::string& content);

    // Bytes that may still be written on the file system holding `dir`.
    virtual std::uint64_t Available(const std::filesystem::path& dir) = 0;
};

// The real file system of this computer.
InstallDisk& SystemDisk();

// What stands where a small file of the program's own is to be read is something else: a link,
// a directory, a FIFO or a device, or a file larger than any the program writes there.
class NotASmallFile : public DiskError {
  public:
    NotASmallFile(const std::filesystem::path& file, const std::string& why)
        : DiskError(file.u8string() + " " + why), m_why(why) {}
    // What it is instead, as a phrase that follows the file's name.
    const std::string& why() const { return m_why; }

  private:
    std::string m_why;
};

// The bytes of the regular file `file`, of at most `limit` bytes, read from the real disk
// without following a link and without waiting for a writer: what another program or account
// put there in the program's place is refused, never followed or read without end. Throws
// NotASmallFile for that, and DiskError when the file cannot be read.
std::string ReadSmallFile(const std::filesystem::path& file, std::size_t limit);
