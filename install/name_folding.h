// When two entry names are one entry: the one folding rule of the install stage, the update plan
// and the publishing command, so that what the publisher lets through is what the updater
// writes and what the file system keeps apart.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

enum class NameRule {
    // Byte for byte: the file systems of Linux and other systems.
    Exact,
    // NTFS: each UTF-16 unit upper-cased by the system's table, which holds the simple
    // upper-case mappings of the Basic Multilingual Plane that lower-case back ("ς", "ı", "ſ"
    // and the titlecase digraphs stay as they are); characters beyond the plane never fold.
    WindowsUpperCase,
    // macOS as it comes: Unicode simple case folding, and canonically equivalent names (NFD)
    // are one name.
    DarwinFolded,
    // A case-sensitive macOS volume, which still takes canonically equivalent names for one.
    DarwinCaseSensitive,
};

// The rule of `sysstr`'s file systems as they come: "Windows", "Darwin" or any other system.
NameRule NameRuleFor(std::string_view sysstr);

// The rule of the volume holding `dir` (or its nearest existing parent) on this computer, for
// `sysstr`; a macOS volume is asked whether it is case-sensitive, and folds when it cannot say.
NameRule VolumeNameRule(const std::filesystem::path& dir, std::string_view sysstr);

// A key that two names share exactly when the rule takes them for one entry. Bytes that are not
// valid UTF-8 are compared as they stand.
std::string FoldName(std::string_view name, NameRule rule);

bool SameEntryName(std::string_view a, std::string_view b, NameRule rule);

// Whether the volume holding `dir` tells names apart by case, or nothing when the system has
// no way to ask it (one source per platform).
std::optional<bool> VolumeIsCaseSensitive(const std::filesystem::path& dir);
