// Asking the operating system whether the update tool's code signature is valid.
#pragma once

#include <filesystem>

// True when the signature of `entry` (the executable on Windows, the application bundle
// elsewhere) is accepted. Anything that prevents the check counts as a rejection.
bool VerifyCodeSignature(const std::filesystem::path& entry);
