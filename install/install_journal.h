// The install journal: a small file, replaced whole and flushed before each phase of an install,
// that tells the next start whether to undo the install or to finish removing its backup.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The most a journal may hold. It names the top-level entries of one installation, a few dozen,
// so a larger one was not written by an install; reading it is refused rather than left to take
// the memory and the time it asks for.
inline constexpr std::size_t kMaxJournalBytes = 1 << 20;

struct InstallJournal {
    enum class State { Installing, Committed };

    State state = State::Installing;
    // Entries of the old installation that the install moves into the backup, in order.
    std::vector<std::string> moved;
    // Names the install may create that the old installation does not hold.
    std::vector<std::string> created;

    bool operator==(const InstallJournal& other) const {
        return state == other.state && moved == other.moved && created == other.created;
    }
};

std::string FormatJournal(const InstallJournal& journal);

// Nothing when `text` is not a whole journal of this format.
std::optional<InstallJournal> ParseJournal(std::string_view text);

// Why `name` may not stand in a journal of the install directory `installDir` (UTF-8) on
// `sysstr`, or nothing when it may: it must be a plain entry name that the system's entry-name
// rules let stand at the top of the directory, and none of the directory's working names, so
// that acting on it touches that one entry of the installation and nothing else.
std::optional<std::string> JournalNameFault(std::string_view name, std::string_view installDir,
                                            std::string_view sysstr);
