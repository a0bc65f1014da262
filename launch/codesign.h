// Asking the operating system whether the update tool's code signature is valid and the maker's.
#pragma once

#include <filesystem>

#include "entry_hold.h"

// True when the signature of `entry` (the executable on Windows, the application bundle
// elsewhere) is accepted and made by the publisher this build names. `hold` is the entry as
// it is held open, which is what Windows checks. Anything that prevents the check counts as a
// rejection.
bool VerifyCodeSignature(const std::filesystem::path& entry, const EntryHold& hold);
