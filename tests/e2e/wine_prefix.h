// A Wine prefix of one test's own: a fresh copy of the prepared template (scripts/wine-prefix),
// so that what a Windows program leaves in "C:\" and in the registry stays with that test.
#pragma once

#include <filesystem>
#include <vector>

class WinePrefix {
  public:
    // Makes the copy at `dir`, which must not exist yet, with each certificate of `cas` in the
    // machine's root store. Throws when that fails.
    WinePrefix(std::filesystem::path dir, const std::vector<std::filesystem::path>& cas);
    // Ends the prefix's Wine server and whatever still runs in it; the folder stays.
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    const std::filesystem::path& path() const { return m_dir; }
    // Where "C:\" lies on this machine.
    std::filesystem::path DriveC() const { return m_dir / "drive_c"; }

  private:
    std::filesystem::path m_dir;
};
