#include "build_settings.h"
#include "codesign.h"
#include "command_line.h"

// The build names the checking command; without one nothing is accepted, so a build that
// forgot it cannot start an unchecked program.
bool VerifyCodeSignature(const std::filesystem::path& entry) {
    return RunCommandWith(build_settings::kCodesignVerifyCommand, entry.u8string(),
                          entry.parent_path())
        .succeeded();
}
