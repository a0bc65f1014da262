// What a value of the version document must avoid so that the updater, which cuts the document
// apart at its commas and strips its quotes, braces and backslashes instead of parsing it, reads
// back exactly the value that was written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class ValueKind { Version, Address };

// The rule `value` breaks, or nothing. Versions also end at a colon and keep every backslash;
// addresses lose every backslash. Neither may hold a key of the document, which would make the
// segment count as another member, nor what a byte-order mark read as Latin-1 looks like, which
// the updater removes.
std::optional<std::string> ValueFault(std::string_view value, ValueKind kind);
