#include "archive_writer.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "system_leftovers.h"

namespace fs = std::filesystem;

namespace {

// 1980-01-01 00:00 in the MS-DOS form that zip archives carry: the year counts from 1980, and
// neither the time zone nor the local clock enters it, as it would through a time_t.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = 0;

constexpr zip_uint32_t kUnixDirectory = 0040000;
constexpr zip_uint32_t kUnixFile = 0100000;
constexpr zip_uint32_t kUnixLink = 0120000;

struct Entry {
    enum class Kind { File, Directory, Link } kind;
    std::string name;  // as stored; a folder's ends with '/'
    fs::path path;
    bool runnable = false;
    std::string target;  // a link's, which is its stored content
};

void Collect(const fs::path& path, const std::string& name, bool keepLinks,
             std::vector<Entry>& entries) {
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_directory(status)) {
        entries.push_back({Entry::Kind::Directory, name + "/", path, false, {}});
        for (const auto& child : fs::directory_iterator(path)) {
            if (IsSystemLeftover(child.path().filename().u8string())) {
                continue;
            }
            Collect(child.path(), name + "/" + child.path().filename().u8string(), keepLinks,
                    entries);
        }
    } else if (fs::is_regular_file(status)) {
        const bool runnable = (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
        entries.push_back({Entry::Kind::File, name, path, runnable, {}});
    } else if (fs::is_symlink(status) && keepLinks) {
        entries.push_back({Entry::Kind::Link, name, path, false, fs::read_symlink(path).string()});
    } else {
        throw ZipWriteError(path.u8string() + ": neither a file nor a folder");
    }
}

struct Discard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

void WriteReproducibleZip(const fs::path& archive, const fs::path& folder, const std::string& name,
                          bool keepLinks) {
    std::vector<Entry> entries;
    Collect(folder / fs::u8path(name), name, keepLinks, entries);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });

    int error = 0;
    std::unique_ptr<zip_t, Discard> zip(
        zip_open(archive.u8string().c_str(), ZIP_CREATE | ZIP_EXCL, &error));
    if (!zip) {
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        const std::string text = zip_error_strerror(&details);
        zip_error_fini(&details);
        throw ZipWriteError(archive.u8string() + ": " + text);
    }
    const auto fail = [&](const std::string& what) {
        return ZipWriteError(archive.u8string() + ": " + what + ": " + zip_strerror(zip.get()));
    };
    // The entries no longer move, so a link's target can be read from where it stands until
    // the archive is closed.
    for (const Entry& entry : entries) {
        zip_int64_t index;
        zip_uint32_t mode;
        if (entry.kind == Entry::Kind::Directory) {
            index = zip_dir_add(zip.get(), entry.name.c_str(), ZIP_FL_ENC_UTF_8);
            mode = kUnixDirectory | 0755;
        } else {
            zip_source_t* source =
                entry.kind == Entry::Kind::Link
                    ? zip_source_buffer(zip.get(), entry.target.data(), entry.target.size(), 0)
                    : zip_source_file(zip.get(), entry.path.c_str(), 0, -1);
            if (!source) {
                throw fail(entry.path.u8string());
            }
            index = zip_file_add(zip.get(), entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(source);
            }
            mode = entry.kind == Entry::Kind::Link ? kUnixLink | 0777
                                                   : kUnixFile | (entry.runnable ? 0755 : 0644);
        }
        if (index < 0) {
            throw fail(entry.name);
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_file_set_dostime(zip.get(), at, kDosTime, kDosDate, 0) != 0 ||
            zip_file_set_external_attributes(zip.get(), at, 0, ZIP_OPSYS_UNIX, mode << 16) != 0 ||
            (entry.kind == Entry::Kind::File &&
             zip_set_file_compression(zip.get(), at, ZIP_CM_DEFLATE, 9) != 0) ||
            (entry.kind == Entry::Kind::Link &&
             zip_set_file_compression(zip.get(), at, ZIP_CM_STORE, 0) != 0)) {
            throw fail(entry.name);
        }
    }
    if (zip_close(zip.get()) != 0) {
        throw fail("cannot write the archive");
    }
    zip.release();
}
