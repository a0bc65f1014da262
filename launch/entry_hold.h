// Keeping the update tool's entry as it was checked until the tool has started: on Windows the
// file is held open for reading with neither writing nor deleting shared, so nobody can change,
// replace, rename or remove it between the signature check and the start.
#pragma once

#include <filesystem>
#include <memory>

#include "install_directory.h"

class EntryHold {
  public:
    // Holds `entry`, or gives null when it cannot be held (it is missing, or someone has it
    // open for writing or deleting), which is a reason not to start it.
    static std::shared_ptr<EntryHold> Take(const std::filesystem::path& entry);

    ~EntryHold();
    EntryHold(const EntryHold&) = delete;
    EntryHold& operator=(const EntryHold&) = delete;

    // Lets the entry and the folders kept with it go, once the tool runs: a tool may then
    // replace its own file. Called by one thread only.
    void release();

    // Keeps `folders`, the install directory as it was checked, for as long as the entry.
    void keepFolders(HeldFolders folders) { m_folders = std::move(folders); }

    // The folders kept with the entry; null once let go, or when none were given.
    const HeldFolders& folders() const { return m_folders; }

    // The open Windows handle, through which the signature is checked; null elsewhere and once
    // let go.
    void* handle() const { return m_handle; }

  private:
    explicit EntryHold(void* handle) : m_handle(handle) {}
    // Systems without share modes hold nothing.
    void* m_handle;
    HeldFolders m_folders;
};
