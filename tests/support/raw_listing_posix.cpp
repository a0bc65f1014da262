/*
 * Collects names with readdir in the order given, leaving out "." and "..", and throws if the
 * directory cannot be opened.
 */
#include "raw_listing.h"

#include <dirent.h>

#include <memory>
#include <stdexcept>

std::vector<std::string> RawListing(const std::filesystem::path& dir) {
    // Closes the directory on every way out, including an exception while names are added.
    const std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
    if (!d) {
        throw std::runtime_error("cannot list " + dir.u8string());
    }
    std::vector<std::string> names;
    while (const dirent* e = readdir(d.get())) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") {
            names.push_back(n);
        }
    }
    return names;
}
