/*
 * Accepts the entry when the build's check command, given the signer requirement and the entry's
 * path, exits with 0; the hold goes unused here.
 */
#include "codesign_posix.h"

#include "build_settings.h"
#include "codesign.h"
#include "command_line.h"

std::string CodeRequirementArgument(const std::string& teamId) {
    // The inner quotes belong to the requirement's own syntax; the whole text travels as one
    // argument, spaces included.
    return "-R=anchor apple generic and certificate leaf[subject.OU] = \"" + teamId + "\"";
}

bool VerifyCodeSignatureWith(const std::string& setting, const std::string& teamId,
                             const std::filesystem::path& entry, bool anyTeam) {
    std::vector<std::string> words = SplitCommandLine(setting);
    if (words.empty() || (teamId.empty() && !anyTeam)) {
        return false;
    }
    const std::filesystem::path program = std::filesystem::u8path(words.front());
    words.erase(words.begin());
    // Reached with an empty id only under anyTeam; the command then runs without a signer
    // requirement.
    if (!teamId.empty()) {
        words.push_back(CodeRequirementArgument(teamId));
    }
    words.push_back(entry.u8string());
    return RunProcess(program, words, entry.parent_path()).succeeded();
}

bool VerifyCodeSignature(const std::filesystem::path& entry, const EntryHold&) {
    return VerifyCodeSignatureWith(build_settings::kCodesignVerifyCommand,
                                   build_settings::kMacosTeamId, entry,
                                   build_settings::kAllowUnsigned);
}
