#include "written_tree.h"

#include <system_error>

#include "install_names.h"
#include "output_file.h"

namespace fs = std::filesystem;

namespace {

bool Flushable(fs::file_type type) {
    return type == fs::file_type::regular || type == fs::file_type::directory;
}

}  // namespace

std::vector<fs::path> WrittenTree(const fs::path& installDir,
                                  const std::vector<std::string>& written) {
    std::vector<fs::path> tree;
    for (const std::string& name : written) {
        const fs::path top = installDir / fs::u8path(name);
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(top, ec).type();
        if (ec || !Flushable(type)) {
            continue;
        }
        tree.push_back(top);
        if (type != fs::file_type::directory) {
            continue;
        }
        for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end;
             it.increment(ec)) {
            std::error_code typeError;
            if (Flushable(it->symlink_status(typeError).type()) && !typeError) {
                tree.push_back(it->path());
            }
        }
        if (ec) {
            throw DiskError("cannot list " + top.u8string() + ": " + ec.message());
        }
    }
    const fs::path backup = installDir / kBackupName;
    std::error_code ec;
    if (fs::symlink_status(backup, ec).type() == fs::file_type::directory) {
        tree.push_back(backup);
    }
    tree.push_back(installDir);
    return tree;
}
