// A file written from its start, replacing one of the same name, or continued at its end. Every
// failure throws with the file's name and the system's reason, so the caller's one route can say
// what went wrong.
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
    // Replace writes the file from its start; Append keeps what it holds and writes after it.
    enum class Mode { Replace, Append };

    explicit OutputFile(const std::filesystem::path& file, Mode mode = Mode::Replace);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Gathers small writes; a failure may show only at a later Write or at Close.
    void Write(const char* data, std::size_t size);

    // Writes what is gathered and closes; a file dropped without Close() loses what was not yet
    // written and is closed without a check.
    void Close();

  private:
    void flush();
    void writeThrough(const char* data, std::size_t size);
    [[noreturn]] void fail(const char* what) const;

    std::filesystem::path m_file;
    std::vector<char> m_gathered;
    std::ofstream m_out;
};
