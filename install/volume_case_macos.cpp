// macOS volumes answer whether they are case-sensitive: APFS and HFS+ come case-insensitive,
// and either can be made case-sensitive.
#include <unistd.h>

#include "name_folding.h"

std::optional<bool> VolumeIsCaseSensitive(const std::filesystem::path& dir) {
    // The install directory may not exist yet; the volume it will be made on answers for it.
    for (std::filesystem::path at = dir; !at.empty(); at = at.parent_path()) {
        const long answer = ::pathconf(at.c_str(), _PC_CASE_SENSITIVE);
        if (answer >= 0) {
            return answer == 1;
        }
        if (at == at.parent_path()) {
            break;
        }
    }
    return std::nullopt;
}
