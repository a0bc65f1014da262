/*
 * Walks a directory tree and records one string for each entry, chosen by the entry's type.
 */
#include "tree_snapshot.h"

#include "temp_dir.h"

namespace fs = std::filesystem;

std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string path = fs::relative(it->path(), root).generic_string();
        // Links are tested first because is_directory() and is_regular_file() follow them: a link
        // to a folder would otherwise be recorded as "<dir>".
        if (it->is_symlink()) {
            tree[path] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            tree[path] = "<dir>";
        } else if (!it->is_regular_file()) {
            tree[path] = "<other>";  // a FIFO, say, which a read would wait on
        } else {
            tree[path] = ReadFile(it->path());
        }
    }
    return tree;
}
