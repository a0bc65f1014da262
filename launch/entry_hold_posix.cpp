#include "entry_hold.h"

// The entry is an application bundle, a folder, and these systems have no share modes to keep
// others from changing it: there is nothing to hold, and the check and the start rest on the
// folder being the user's own.
std::shared_ptr<EntryHold> EntryHold::Take(const std::filesystem::path&) {
    return std::shared_ptr<EntryHold>(new EntryHold(nullptr));
}

EntryHold::~EntryHold() = default;

void EntryHold::release() {
    m_folders.reset();
}
