// A file written from its start, replacing one of the same name. Every failure throws with the
// file's name and the system's reason, so the caller's one route can say what went wrong.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

// A file on this computer that cannot be created or written: a local failure, never the
// network's.
class DiskError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class OutputFile {
  public:
    explicit OutputFile(const std::filesystem::path& file);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(const char* data, std::size_t size);

    // Flushes and closes; a file dropped without Close() is closed without a check.
    void Close();

  private:
    [[noreturn]] void fail(const char* what) const;

    std::filesystem::path m_file;
    std::vector<char> m_buffer;
    std::ofstream m_out;
};
