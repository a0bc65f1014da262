// Windows and Linux: no call tells a volume's rule for names, which follows from the system.
#include "name_folding.h"

std::optional<bool> VolumeIsCaseSensitive(const std::filesystem::path&) {
    return std::nullopt;
}
