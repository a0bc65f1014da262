/*
 * Puts a gate in front of the real disk: a counted operation first passes through Count(), which
 * throws or lets it go on to SystemDisk(). An injected failure therefore comes before the real
 * call and leaves its work undone. Files made by Create() report to the same disk, so their
 * writes, syncs and closes are numbered in one sequence with renames and removals.
 */
#include "faulty_disk.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

class FaultyFile : public DiskFile {
  public:
    FaultyFile(FaultyDisk& disk, fs::path file, std::unique_ptr<DiskFile> real)
        : m_disk(disk), m_file(std::move(file)), m_real(std::move(real)) {}

    void Write(const char* data, std::size_t size) override {
        m_disk.Count("Write", m_file);
        m_real->Write(data, size);
    }

    void Sync() override {
        m_disk.Count("Sync", m_file);
        m_real->Sync();
    }

    void Close() override {
        m_disk.Count("Close", m_file);
        m_real->Close();
    }

  private:
    // A reference, so the disk must outlive the files it creates.
    FaultyDisk& m_disk;
    fs::path m_file;
    std::unique_ptr<DiskFile> m_real;
};

}  // namespace

FaultyDisk::FaultyDisk(std::size_t failAt, Mode mode, int error)
    : m_failAt(failAt), m_mode(mode), m_error(error) {}

void FaultyDisk::FailWhen(std::function<bool(const std::string&, const fs::path&)> fails) {
    m_fails = std::move(fails);
}

void FaultyDisk::SetAvailable(std::uint64_t bytes) {
    m_availableSet = true;
    m_available = bytes;
}

void FaultyDisk::Count(const char* call, const fs::path& path) {
    // Counted before the decision, so a failing call uses up its number: with m_failAt 3, Once
    // fails call 3 and lets a retry through as call 4, while FromThenOn fails 4 as well.
    ++m_calls;
    const bool numbered =
        m_failAt != 0 && (m_mode == Mode::Once ? m_calls == m_failAt : m_calls >= m_failAt);
    // An empty m_fails is tested first, since calling it would throw std::bad_function_call
    // instead of DiskError.
    if (numbered || (m_fails && m_fails(call, path))) {
        throw DiskError(std::string(call) + " " + path.u8string() + ": " +
                        std::generic_category().message(m_error));
    }
}

fs::file_type FaultyDisk::Type(const fs::path& path) {
    return SystemDisk().Type(path);
}

std::vector<std::string> FaultyDisk::List(const fs::path& dir) {
    Count("List", dir);
    return SystemDisk().List(dir);
}

void FaultyDisk::CreateDirectory(const fs::path& dir) {
    Count("CreateDirectory", dir);
    SystemDisk().CreateDirectory(dir);
}

void FaultyDisk::Rename(const fs::path& from, const fs::path& to) {
    // The predicate sees the source path only, so it cannot pick a rename by its target.
    Count("Rename", from);
    SystemDisk().Rename(from, to);
}

void FaultyDisk::RemoveAll(const fs::path& path) {
    Count("RemoveAll", path);
    SystemDisk().RemoveAll(path);
}

std::unique_ptr<DiskFile> FaultyDisk::Create(const fs::path& file) {
    Count("Create", file);
    return std::make_unique<FaultyFile>(*this, file, SystemDisk().Create(file));
}

void FaultyDisk::Replace(const fs::path& from, const fs::path& to) {
    Count("Replace", from);
    SystemDisk().Replace(from, to);
}

void FaultyDisk::SyncDirectory(const fs::path& dir) {
    Count("SyncDirectory", dir);
    SystemDisk().SyncDirectory(dir);
}

void FaultyDisk::MakeDurable(const fs::path& dir, const std::vector<std::string>& written) {
    // One number for the whole tree, however many directories the real disk flushes.
    Count("MakeDurable", dir);
    SystemDisk().MakeDurable(dir, written);
}

std::uint64_t FaultyDisk::Available(const fs::path& dir) {
    Count("Available", dir);
    // The separate flag lets 0 bytes be a set answer.
    return m_availableSet ? m_available : SystemDisk().Available(dir);
}
