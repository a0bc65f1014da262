// The signature check on systems other than Windows: a command of the build's, told which
// signer it must require.
#pragma once

#include <filesystem>
#include <string>

// The code requirement, as codesign takes it on its command line ("-R=" and the text), that a
// signature meets only when Apple's chain issued its certificate to the team `teamId`. It
// refuses ad-hoc signatures and other teams'.
std::string CodeRequirementArgument(const std::string& teamId);

// Runs the command `setting` with the requirement for `teamId` and `entry` after its own
// arguments, in the entry's folder; true when it exits with 0. An empty setting accepts nothing,
// and so does an empty team id unless `anyTeam` (a build made to accept unsigned releases), so a
// build that forgot either cannot start an unchecked program.
bool VerifyCodeSignatureWith(const std::string& setting, const std::string& teamId,
                             const std::filesystem::path& entry, bool anyTeam = false);
