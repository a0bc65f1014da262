#include <windows.h>

#include "entry_hold.h"

std::shared_ptr<EntryHold> EntryHold::Take(const std::filesystem::path& entry) {
    // Others may read it, as the signature check and the start do; any open for writing or
    // deleting (which renaming needs) fails with a sharing violation while this handle lives,
    // and one already made keeps this open from succeeding.
    HANDLE file = CreateFileW(entry.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    return std::shared_ptr<EntryHold>(new EntryHold(file));
}

EntryHold::~EntryHold() {
    release();
}

void EntryHold::release() {
    if (m_handle) {
        CloseHandle(m_handle);
        m_handle = nullptr;
    }
    m_folders.reset();
}
