// Whether a name can be created on the target system as it stands: the rules of Windows or of
// the other systems, chosen by the system's name, so that a tool on one system can check an
// archive meant for the other.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9, in any case and with any extension
// ("CON.tar.gz" too): Windows opens the device whatever follows the first dot, and drops
// trailing spaces before it.
bool IsWindowsDeviceName(std::string_view name);

// `name` as a message shows it: a control character as '?', and past about 200 bytes cut on a
// character's boundary, with "..." after. A name from an archive or a journal may be megabytes
// long, which no box can show.
std::string ShownName(std::string_view name);

// Why an entry whose path parts (as ContainedEntryParts gives them) would land below
// `targetDir` (UTF-8) cannot be created there on `sysstr` ("Windows" or another system's name),
// or nothing when it can. Windows: no device name, no trailing dot or space, none of <>:"|?*
// or a control character, valid UTF-8, each part at most 255 UTF-16 units and the whole path at
// most 32,767 with its "\\?\" prefix. Elsewhere: each part at most 255 bytes, the whole path
// within the system's limit (1,023 bytes on macOS, "Darwin", which also wants UTF-8; 4,095
// elsewhere).
std::optional<std::string> EntryPathFault(const std::vector<std::string>& parts,
                                          std::string_view targetDir, std::string_view sysstr);
