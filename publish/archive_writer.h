// Writing the release's archives so that the same release always gives the same bytes: entries
// sorted by name, one fixed date, and modes that depend only on whether a file is runnable.
// The one place of the publishing command that includes libzip.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

class ZipWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes a new `archive` holding `folder`/`name` (a file, or a folder with everything in it)
// under `name`, with '/' between the parts of each entry's name, and a directory entry for
// every folder so that empty ones survive, and without what operating systems leave in folders.
// Files are deflated; every entry is dated 1980-01-01 00:00, the first date a zip archive can
// carry, and recorded as made on Unix with mode 0755 when the file is runnable by its owner, else
// 0644 (folders 0755). With `keepLinks`, a symbolic link is stored as one (its target as its
// content), as a macOS bundle needs them; otherwise a link, like anything but files and folders,
// throws ZipWriteError, as a failure to write does.
void WriteReproducibleZip(const std::filesystem::path& archive, const std::filesystem::path& folder,
                          const std::string& name, bool keepLinks = false);
