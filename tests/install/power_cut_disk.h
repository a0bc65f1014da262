// The real disk, with a model beside it of what the device holds: a write or a change of names
// reaches the device only when a sync covers it, and a power cut may keep any part of the rest
// that a journalling file system in ordered mode may keep. Each rename is kept whole or not at
// all, and a change is kept only with the changes it builds on (a file's bytes with its
// creation, a name below a directory with the directory, a name's change with its earlier ones,
// a directory's removal with every change that emptied it).
//
// What the model cannot see: files written outside the disk's calls, unzip's. MakeDurable takes
// the real tree as it then stands as the device's, as the one syncfs() of the install directory's
// file system makes it; before that call, the model leaves unzip's files out. A test on the real
// file system shows that the syncfs() comes after unzip and before the commit.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "install_disk.h"

class PowerCutDisk : public InstallDisk {
  public:
    // What a directory tree holds: a path relative to the root, with '/', to a file's bytes, or
    // "<dir>" for a directory, as Snapshot() gives it.
    using Tree = std::map<std::string, std::string>;

    // Models the tree below `root`; what it holds now counts as on the device.
    explicit PowerCutDisk(const std::filesystem::path& root);

    // How many changes and syncs have been made through this disk.
    std::size_t steps() const { return m_ops.size(); }

    // Trees a power cut after the first `step` of them may leave below the root: every change
    // the syncs do not cover is kept or dropped, in every combination when there are few, and
    // otherwise in the device's own order (every prefix), each one alone dropped or kept, data
    // against names, and a few dozen combinations drawn at random.
    std::vector<Tree> Leftovers(std::size_t step) const;

    std::filesystem::file_type Type(const std::filesystem::path& path) override;
    std::vector<std::string> List(const std::filesystem::path& dir) override;
    void CreateDirectory(const std::filesystem::path& dir) override;
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void Replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void RemoveAll(const std::filesystem::path& path) override;
    std::unique_ptr<DiskFile> Create(const std::filesystem::path& file) override;
    void SyncDirectory(const std::filesystem::path& dir) override;
    void MakeDurable(const std::filesystem::path& dir,
                     const std::vector<std::string>& written) override;
    std::uint64_t Available(const std::filesystem::path& dir) override;

    // For the files this disk hands out.
    void Wrote(int file, const char* data, std::size_t size);
    void Synced(int file);

  private:
    // A tree by the device's own terms: names to files, whose bytes stand apart.
    struct Image {
        std::map<std::string, int> names;  // a file's number, or kDirectory
        std::map<int, std::string> data;
    };
    struct Op {
        enum Kind {
            MakeDir,
            CreateFile,
            Truncate,
            Write,
            Rename,
            Remove,
            SyncFile,
            SyncDir,
            SyncAll
        };
        Kind kind;
        std::string path;
        std::string to;                  // Rename
        int file = -1;                   // CreateFile, Truncate, Write, SyncFile
        std::string data;                // Write
        std::vector<std::size_t> needs;  // earlier changes this one builds on
    };
    static constexpr int kDirectory = -1;

    std::string Relative(const std::filesystem::path& path) const;
    Image Adopt();
    void Record(Op::Kind kind, std::string path, std::string to = {}, int file = -1,
                std::string data = {}, std::vector<std::size_t> needs = {});
    // Whether the sync `sync` puts the change `change` on the device.
    bool Covers(const Op& sync, const Op& change) const;
    static void Apply(const Op& op, Image& image);
    static Tree TreeOf(const Image& image);

    std::filesystem::path m_root;
    int m_nextFile = 0;
    std::vector<Op> m_ops;
    // The image at the start and at each MakeDurable, by the index of the SyncAll (or npos).
    std::map<std::size_t, Image> m_bases;
    Image m_current;                                   // every change applied
    std::map<std::string, std::size_t> m_producers;    // path to the change that made it
    std::map<int, std::size_t> m_fileCreations;        // file to the change that made it
    std::map<std::string, std::size_t> m_nameChanges;  // name to its last change
};
