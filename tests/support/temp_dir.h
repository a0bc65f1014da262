// A temporary directory for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// Writes `content` to `file` byte for byte, creating missing parent directories.
void WriteFile(const std::filesystem::path& file, const std::string& content);

// The whole content of `file`; throws when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);
