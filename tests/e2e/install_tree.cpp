/*
 * Flattens each folder tree into a map keyed by path relative to its root, so two trees in
 * different places can be matched name by name. The comparison walks the expected map first, then
 * looks in the other for leftovers, giving messages in name order within each pass.
 */
#include "install_tree.h"

#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace {

struct Entry {
    fs::file_type type;
    bool runnable;
    fs::path path;
};

// A root that does not exist gives an empty map instead of throwing, so a comparison reports its
// entries as missing or unexpected.
std::map<std::string, Entry> Entries(const fs::path& root) {
    std::map<std::string, Entry> entries;
    if (!fs::exists(root)) {
        return entries;
    }
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        // Taken without following links, so a link standing where a file should be counts as
        // another kind.
        const fs::file_status status = e.symlink_status();
        entries[fs::relative(e.path(), root).generic_string()] = {
            status.type(), (status.permissions() & fs::perms::owner_exec) != fs::perms::none,
            e.path()};
    }
    return entries;
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Existing folders are merged into, but a file already at the destination makes the copy throw, as
// no overwrite option is given.
void CopyEntry(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

std::vector<std::string> TreeDifferences(const fs::path& expected, const fs::path& actual) {
    const auto want = Entries(expected);
    const auto have = Entries(actual);
    std::vector<std::string> differences;
    for (const auto& [name, entry] : want) {
        const auto found = have.find(name);
        if (found == have.end()) {
            differences.push_back("missing: " + name);
        } else if (found->second.type != entry.type) {
            differences.push_back("of another kind: " + name);
        } else if (entry.type == fs::file_type::regular) {
            if (Bytes(found->second.path) != Bytes(entry.path)) {
                differences.push_back("other bytes: " + name);
            }
            if (found->second.runnable != entry.runnable) {
                // The message tells the actual file's state: expected runnable but found without
                // the owner's execute bit gives "not runnable: ".
                differences.push_back(
                    std::string(entry.runnable ? "not runnable: " : "runnable: ") + name);
            }
        }
    }
    for (const auto& [name, entry] : have) {
        if (!want.count(name)) {
            differences.push_back("unexpected: " + name);
        }
    }
    return differences;
}
