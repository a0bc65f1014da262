// What every platform's disk builds from its own calls.
#include "install_disk.h"

void InstallDisk::WriteDurably(const std::filesystem::path& file, const std::string& content) {
    // Written in place, a cut would leave the file torn; the name replaced before the content is
    // on the device, it could name an empty file; and a replace the directory has not kept could
    // be undone after steps that count on it.
    const std::filesystem::path next = std::filesystem::path(file).concat(".new");
    const std::unique_ptr<DiskFile> out = Create(next);
    out->Write(content.data(), content.size());
    out->Sync();
    out->Close();
    Replace(next, file);
    SyncDirectory(file.parent_path());
}
