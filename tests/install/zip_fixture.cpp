#include "zip_fixture.h"

#include <zip.h>

#include <memory>
#include <stdexcept>

namespace {

struct Discard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

void WriteZip(const std::filesystem::path& archive, const std::vector<FixtureEntry>& entries) {
    std::filesystem::create_directories(archive.parent_path());
    int code = 0;
    std::unique_ptr<zip_t, Discard> z(zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!z) {
        throw std::runtime_error("cannot create " + archive.string());
    }
    for (const FixtureEntry& e : entries) {
        zip_int64_t index = -1;
        if (e.kind == FixtureEntry::Kind::Directory) {
            index = zip_dir_add(z.get(), e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The buffer is read only by zip_close below, while `entries` is still alive.
            zip_source_t* source =
                zip_source_buffer(z.get(), e.content.data(), e.content.size(), 0);
            index = zip_file_add(z.get(), e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(source);
            }
        }
        if (index < 0) {
            throw std::runtime_error("cannot add " + e.name + ": " + zip_strerror(z.get()));
        }
        if (e.kind == FixtureEntry::Kind::Symlink) {
            zip_file_set_external_attributes(z.get(), index, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
        }
    }
    if (zip_close(z.get()) != 0) {
        throw std::runtime_error("cannot write " + archive.string() + ": " + zip_strerror(z.get()));
    }
    z.release();
}
