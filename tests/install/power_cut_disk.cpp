/*
 * Runs each changing call on the real file system first, then logs it as a numbered op, so that
 * any subset of the ops can later be replayed on an image of names and bytes. Record links an op
 * to the earlier ones it builds on and applies it to m_current. Leftovers starts from the image of
 * the last SyncAll, keeps what later syncs cover and varies the rest. Files from Create report
 * back through a reference, so the disk must outlive them. An op's index is both its identity and
 * its place in time, so m_ops only grows.
 */
#include "power_cut_disk.h"

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <stdexcept>

#include "install_names.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The key of the starting image in m_bases; as the largest value it cannot meet the index of a
// SyncAll.
constexpr std::size_t kBeforeAnySync = static_cast<std::size_t>(-1);
// Up to this many uncovered changes, a cut's every combination is tried.
constexpr std::size_t kEveryCombinationUpTo = 8;
// Past that limit these join the fixed patterns: nine open changes give 30 + 2 + 32 = 64 tries
// instead of 512.
constexpr int kDrawnCombinations = 32;

// "a/b/c" gives "a/b", and "a" gives "", which stands for the root throughout the model.
std::string Parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The test for '/' keeps "files.zip" from counting as an entry of "files".
bool Within(const std::string& path, const std::string& top) {
    return path == top || (path.size() > top.size() && path.compare(0, top.size(), top) == 0 &&
                           path[top.size()] == '/');
}

// `path` and the directories above it, the root aside.
std::vector<std::string> SelfAndAncestors(std::string path) {
    std::vector<std::string> chain;
    for (; !path.empty(); path = Parent(path)) {
        chain.push_back(path);
    }
    return chain;
}

// Drops `top` and all below it. The map is sorted, so the keys that begin with `top` stand
// together and the scan can stop at the first that does not.
template <typename Value>
void EraseBelow(std::map<std::string, Value>& map, const std::string& top) {
    // Names that only begin like `top` ("files.zip" for "files") sort among its own.
    for (auto it = map.lower_bound(top);
         it != map.end() && it->first.compare(0, top.size(), top) == 0;) {
        it = Within(it->first, top) ? map.erase(it) : std::next(it);
    }
}

// Moves the entries at and below `from` to `to`.
template <typename Value>
void MoveBelow(std::map<std::string, Value>& map, const std::string& from, const std::string& to) {
    // Collected first, because the map cannot be erased from and inserted into while the loop
    // walks it. Moving "files" to "old" turns "files/a" into "old" + "/a".
    std::vector<std::pair<std::string, Value>> moved;
    for (const auto& [path, value] : map) {
        if (Within(path, from)) {
            moved.emplace_back(to + path.substr(from.size()), value);
        }
    }
    EraseBelow(map, from);
    // What stood at the target must go too: insert() leaves an existing key as it is, so an old
    // value would survive the move.
    EraseBelow(map, to);
    for (auto& entry : moved) {
        map.insert(std::move(entry));
    }
}

// The file Create hands out. Each call reaches the real file first and is logged only if that did
// not throw. Close logs nothing, since closing a file does not put its bytes on the device.
class PowerCutFile : public DiskFile {
  public:
    PowerCutFile(PowerCutDisk& disk, int file, std::unique_ptr<DiskFile> real)
        : m_disk(disk), m_file(file), m_real(std::move(real)) {}

    void Write(const char* data, std::size_t size) override {
        m_real->Write(data, size);
        m_disk.Wrote(m_file, data, size);
    }

    void Sync() override {
        m_real->Sync();
        m_disk.Synced(m_file);
    }

    void Close() override { m_real->Close(); }

  private:
    PowerCutDisk& m_disk;
    int m_file;
    std::unique_ptr<DiskFile> m_real;
};

}  // namespace

// The files found now get numbers at once, so a later Create over one of them is logged as a
// truncation and not as a new file.
PowerCutDisk::PowerCutDisk(const fs::path& root) : m_root(root) {
    m_current = Adopt();
    m_bases[kBeforeAnySync] = m_current;
}

// Makes the key the maps use: below the root "/t", "/t/a/b" becomes "a/b", while "/u" becomes
// "../u" and throws. The work is on the text alone, so it also serves for a path that a rename or
// removal has just taken away.
std::string PowerCutDisk::Relative(const fs::path& path) const {
    const std::string relative = path.lexically_relative(m_root).generic_u8string();
    if (relative.empty() || relative.rfind("..", 0) == 0) {
        throw std::logic_error("outside the modelled tree: " + path.u8string());
    }
    return relative == "." ? "" : relative;
}

// Reads the real tree into a new image, with a fresh number for each file. Both the constructor
// and MakeDurable use it to say that this is what the device holds.
PowerCutDisk::Image PowerCutDisk::Adopt() {
    Image image;
    for (auto it = fs::recursive_directory_iterator(m_root);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = Relative(it->path());
        // The lock is no part of the installation; on Windows it cannot even be read.
        if (path == kLockName) {
            continue;
        }
        if (it->is_directory()) {
            image.names[path] = kDirectory;
        } else {
            image.names[path] = m_nextFile;
            image.data[m_nextFile++] = ReadFile(it->path());
        }
    }
    // Everything found counts as kept, so later changes have no earlier op to wait for.
    m_producers.clear();
    m_fileCreations.clear();
    m_nameChanges.clear();
    return image;
}

// Fills in the op's needs, updates the maps that later ops look into, and applies the op to
// m_current. Needs must point to lower indices only; Leftovers relies on that in both of its
// passes.
void PowerCutDisk::Record(Op::Kind kind, std::string path, std::string to, int file,
                          std::string data, std::vector<std::size_t> needs) {
    Op op{kind, std::move(path), std::move(to), file, std::move(data), std::move(needs)};
    const std::size_t index = m_ops.size();
    // Adds the ops that made the path and the directories above it: creating "a/b/f" needs the
    // MakeDir of "a/b" and of "a". A name from the base image has no producer and adds nothing.
    const auto need = [&](const std::string& path) {
        for (const std::string& step : SelfAndAncestors(path)) {
            const auto found = m_producers.find(step);
            if (found != m_producers.end()) {
                op.needs.push_back(found->second);
            }
        }
    };
    // The changes of one name reach the device in their order: a name is one entry of its
    // directory's, which the device never holds in a state it did not pass through.
    const auto follow = [&](const std::string& name) {
        const auto last = m_nameChanges.find(name);
        if (last != m_nameChanges.end()) {
            op.needs.push_back(last->second);
        }
        m_nameChanges[name] = index;
    };
    switch (op.kind) {
        case Op::MakeDir:
        case Op::CreateFile:
        case Op::Remove:
            follow(op.path);
            break;
        case Op::Rename:
            // A rename changes two names, so it comes after the last change of each and becomes
            // the last change of both.
            follow(op.path);
            follow(op.to);
            break;
        default:
            break;
    }
    switch (op.kind) {
        case Op::MakeDir:
        case Op::CreateFile:
            need(Parent(op.path));
            m_producers[op.path] = index;
            if (op.kind == Op::CreateFile) {
                m_fileCreations[op.file] = index;
            }
            break;
        case Op::Truncate:
        case Op::Write:
        case Op::SyncFile:
            // A file that was already in the base image has no creation to wait for.
            if (m_fileCreations.count(op.file) != 0) {
                op.needs.push_back(m_fileCreations[op.file]);
            }
            break;
        case Op::Rename:
            // The needs must be looked up before the move below takes the old path out of
            // m_producers.
            need(op.path);
            need(Parent(op.to));
            // Entries below a renamed directory keep their own producers under the new path: after
            // "a" becomes "b", a change to "b/f" still needs the creation of "a/f".
            MoveBelow(m_producers, op.path, op.to);
            m_producers[op.to] = index;
            break;
        case Op::Remove:
            need(op.path);
            EraseBelow(m_producers, op.path);
            break;
        case Op::SyncDir:
        case Op::SyncAll:
            break;
    }
    // Must come before the push, which moves the op's strings away.
    Apply(op, m_current);
    m_ops.push_back(std::move(op));
}

bool PowerCutDisk::Covers(const Op& sync, const Op& change) const {
    switch (sync.kind) {
        // Syncing a file covers its bytes and its truncation, but not its name; that takes a sync
        // of the directory.
        case Op::SyncFile:
            return (change.kind == Op::Write || change.kind == Op::Truncate) &&
                   change.file == sync.file;
        // Only names directly in the directory count: a sync of "a" covers the creation of "a/f",
        // not that of "a/b/f".
        case Op::SyncDir:
            // A rename is one change of both directories: either one's sync keeps it.
            return (change.kind == Op::MakeDir || change.kind == Op::CreateFile ||
                    change.kind == Op::Rename || change.kind == Op::Remove) &&
                   (Parent(change.path) == sync.path ||
                    (change.kind == Op::Rename && Parent(change.to) == sync.path));
        default:
            return false;
    }
}

// Replays one op on an image. An op whose file, source or parent directory is not there is skipped
// without an error, since Leftovers replays subsets in which such things may be absent.
void PowerCutDisk::Apply(const Op& op, Image& image) {
    const auto exists = [&](const std::string& path) {
        return path.empty() || image.names.count(path) != 0;
    };
    const auto isDirectory = [&](const std::string& path) {
        return path.empty() || (exists(path) && image.names.at(path) == kDirectory);
    };
    switch (op.kind) {
        case Op::MakeDir:
        case Op::CreateFile:
            if (isDirectory(Parent(op.path))) {
                EraseBelow(image.names, op.path);
                image.names[op.path] = op.kind == Op::MakeDir ? kDirectory : op.file;
                if (op.kind == Op::CreateFile) {
                    // operator[] also makes the entry here, without which the later writes to this
                    // file would be skipped.
                    image.data[op.file].clear();
                }
            }
            break;
        case Op::Truncate:
            if (image.data.count(op.file) != 0) {
                image.data[op.file].clear();
            }
            break;
        case Op::Write:
            if (image.data.count(op.file) != 0) {
                image.data[op.file] += op.data;
            }
            break;
        case Op::Rename:
            if (exists(op.path) && isDirectory(Parent(op.to))) {
                MoveBelow(image.names, op.path, op.to);
            }
            break;
        case Op::Remove:
            // Only names go. The bytes stay in image.data, where TreeOf does not see them, as it
            // starts from the names.
            EraseBelow(image.names, op.path);
            break;
        case Op::SyncFile:
        case Op::SyncDir:
        case Op::SyncAll:
            break;
    }
}

PowerCutDisk::Tree PowerCutDisk::TreeOf(const Image& image) {
    Tree tree;
    for (const auto& [path, file] : image.names) {
        tree[path] = file == kDirectory ? "<dir>" : image.data.at(file);
    }
    return tree;
}

// `step` counts ops, so those with indices 0 to step - 1 have happened, and it must not exceed
// steps(). The last SyncAll among them gives the base image, and replay begins right after it.
std::vector<PowerCutDisk::Tree> PowerCutDisk::Leftovers(std::size_t step) const {
    std::size_t start = kBeforeAnySync;
    for (std::size_t i = 0; i < step; ++i) {
        if (m_ops[i].kind == Op::SyncAll) {
            start = i;
        }
    }
    const Image& base = m_bases.at(start);
    const std::size_t first = start == kBeforeAnySync ? 0 : start + 1;

    // The changes since the last whole flush, and which of them a later sync (before the cut)
    // has put on the device, with what they build on.
    std::vector<std::size_t> changes;
    std::set<std::size_t> kept;
    for (std::size_t i = first; i < step; ++i) {
        const Op& op = m_ops[i];
        if (op.kind == Op::SyncFile || op.kind == Op::SyncDir) {
            // `changes` holds only what came before this sync, so a later change is not covered by
            // it.
            for (std::size_t c : changes) {
                if (Covers(op, m_ops[c])) {
                    kept.insert(c);
                }
            }
        } else {
            changes.push_back(i);
        }
    }
    // One backward walk is enough: needs have lower indices, so an inserted one still lies ahead
    // and has its own needs added in turn. If 5 needs 3 and 3 needs 1, both come in. Inserting
    // into a std::set leaves its iterators valid.
    const auto withNeeds = [&](std::set<std::size_t> chosen) {
        for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
            for (std::size_t need : m_ops[*it].needs) {
                if (need >= first) {
                    chosen.insert(need);
                }
            }
        }
        return chosen;
    };
    kept = withNeeds(kept);
    std::vector<std::size_t> open;
    for (std::size_t c : changes) {
        if (kept.count(c) == 0) {
            open.push_back(c);
        }
    }

    // A combination: the open changes picked by `pick`. A change whose needs are not all kept
    // is dropped, as the device could not keep it alone.
    std::set<Tree> trees;
    const auto leave = [&](const std::function<bool(std::size_t position)>& pick) {
        std::set<std::size_t> chosen = kept;
        for (std::size_t p = 0; p < open.size(); ++p) {
            if (pick(p)) {
                chosen.insert(open[p]);
            }
        }
        Image image = base;
        std::set<std::size_t> applied;
        // The set yields the ops in their original order, so the needs of each are decided before
        // it is. Dropping one thus drops what builds on it, however long the chain.
        for (std::size_t c : chosen) {
            const std::vector<std::size_t>& needs = m_ops[c].needs;
            if (std::all_of(needs.begin(), needs.end(), [&](std::size_t need) {
                    return need < first || applied.count(need) != 0;
                })) {
                Apply(m_ops[c], image);
                applied.insert(c);
            }
        }
        trees.insert(TreeOf(image));
    };
    const auto isData = [&](std::size_t p) { return m_ops[open[p]].kind == Op::Write; };
    if (open.size() <= kEveryCombinationUpTo) {
        // Each bit stands for one open change: with three of them, mask 5 (binary 101) keeps
        // positions 0 and 2.
        for (std::size_t mask = 0; mask < (std::size_t{1} << open.size()); ++mask) {
            leave([&](std::size_t p) { return (mask >> p) & 1; });
        }
    } else {
        // k runs one past the last position, so that the prefixes go from no open change to all of
        // them.
        for (std::size_t k = 0; k <= open.size(); ++k) {
            leave([&](std::size_t p) { return p < k; });
            leave([&](std::size_t p) { return p != k; });
            leave([&](std::size_t p) { return p == k; });
        }
        // Truncations count with the names here, so this also leaves an old file emptied without
        // its new bytes.
        leave([&](std::size_t p) { return !isData(p); });
        leave(isData);
        // Seeded with the step, so the same log and step give the same trees on every run.
        std::mt19937 random(static_cast<std::mt19937::result_type>(step));
        for (int i = 0; i < kDrawnCombinations; ++i) {
            const std::uint32_t bits = random();
            const std::uint32_t more = random();
            // Positions below 32 read the first word and the others the second, which wraps: 40
            // reads its bit 8, and 32 and 64 share bit 0. The split also keeps the shift below the
            // word's width.
            leave(
                [&](std::size_t p) { return ((p < 32 ? bits >> p : more >> (p % 32)) & 1) != 0; });
        }
    }
    return std::vector<Tree>(trees.begin(), trees.end());
}

fs::file_type PowerCutDisk::Type(const fs::path& path) {
    return SystemDisk().Type(path);
}

std::vector<std::string> PowerCutDisk::List(const fs::path& dir) {
    return SystemDisk().List(dir);
}

void PowerCutDisk::CreateDirectory(const fs::path& dir) {
    // Asked before the call, as afterwards the answer is always yes. Logging a directory that was
    // already there would empty it in the model, because Apply erases what is below a new one.
    const bool existed = Type(dir) == fs::file_type::directory;
    SystemDisk().CreateDirectory(dir);
    if (!existed) {
        Record(Op::MakeDir, Relative(dir));
    }
}

void PowerCutDisk::Rename(const fs::path& from, const fs::path& to) {
    SystemDisk().Rename(from, to);
    Record(Op::Rename, Relative(from), Relative(to));
}

// Logged as a rename as well: MoveBelow clears the target first, so one kind of op serves both
// calls.
void PowerCutDisk::Replace(const fs::path& from, const fs::path& to) {
    SystemDisk().Replace(from, to);
    Record(Op::Rename, Relative(from), Relative(to));
}

void PowerCutDisk::RemoveAll(const fs::path& path) {
    SystemDisk().RemoveAll(path);
    // One removal per name, the deepest first, as the real calls go; a directory's own removal
    // can be kept only with those of its names.
    const std::string top = Relative(path);
    std::vector<std::string> below;
    for (const auto& entry : m_current.names) {
        if (Within(entry.first, top)) {
            below.push_back(entry.first);
        }
    }
    // The removals each directory waits for, by its path. m_ops.size() is the index the next
    // Record will use: removing "d" with "d/a" and "d/b" from op 10 on gives "d/b" 10, "d/a" 11,
    // and "d" 12, which needs both.
    std::map<std::string, std::vector<std::size_t>> childRemovals;
    for (auto it = below.rbegin(); it != below.rend(); ++it) {
        std::vector<std::size_t> needs = childRemovals[*it];
        // A directory goes only once it is empty, so with every change that emptied it: the
        // names moved out of it before, too.
        if (m_current.names[*it] == kDirectory) {
            for (const auto& [name, change] : m_nameChanges) {
                if (name != *it && Within(name, *it)) {
                    needs.push_back(change);
                }
            }
        }
        childRemovals[Parent(*it)].push_back(m_ops.size());
        Record(Op::Remove, *it, "", -1, "", needs);
    }
}

std::unique_ptr<DiskFile> PowerCutDisk::Create(const fs::path& file) {
    const std::string path = Relative(file);
    const auto existing = m_current.names.find(path);
    // Opened before anything is logged, so a failure leaves the model as it was.
    std::unique_ptr<DiskFile> real = SystemDisk().Create(file);
    int number = 0;
    if (existing != m_current.names.end() && existing->second != kDirectory) {
        // The same file, emptied: its new bytes replace the old ones only as they are written.
        number = existing->second;
        Record(Op::Truncate, path, "", number);
    } else {
        // A new number keeps these bytes apart from those of an earlier file of the same name.
        number = m_nextFile++;
        Record(Op::CreateFile, path, "", number);
    }
    return std::make_unique<PowerCutFile>(*this, number, std::move(real));
}

// One op per call, so a cut keeps or drops a call's bytes as a whole. The file goes by number, not
// path, as it may have been renamed since.
void PowerCutDisk::Wrote(int file, const char* data, std::size_t size) {
    Record(Op::Write, "", "", file, std::string(data, size));
}

void PowerCutDisk::Synced(int file) {
    Record(Op::SyncFile, "", "", file);
}

void PowerCutDisk::SyncDirectory(const fs::path& dir) {
    SystemDisk().SyncDirectory(dir);
    // For the root this is "", the same as the Parent of a top-level name, so Covers needs no
    // special case.
    Record(Op::SyncDir, Relative(dir));
}

void PowerCutDisk::MakeDurable(const fs::path& dir, const std::vector<std::string>& written) {
    SystemDisk().MakeDurable(dir, written);
    if (Relative(dir) != "") {
        throw std::logic_error("the model flushes its whole tree only");
    }
    m_current = Adopt();
    // Stored under the index the SyncAll is about to get, so it must come before Record. With 12
    // ops logged, both use 12, and Leftovers starts from this image from step 13 on.
    m_bases[m_ops.size()] = m_current;
    Record(Op::SyncAll, "");
}

std::uint64_t PowerCutDisk::Available(const fs::path& dir) {
    return SystemDisk().Available(dir);
}
