/*
 * Adds entries one at a time and lists the directory again after each, stopping as soon as the
 * order suits.
 */
#include "unsorted_listing.h"

#include <algorithm>
#include <stdexcept>

#include "raw_listing.h"

std::vector<std::string> MakeUnsortedListing(
    const std::filesystem::path& dir, const std::function<std::string(int)>& nameOf,
    const std::function<void(const std::filesystem::path&)>& make) {
    for (int i = 0; i < 64; ++i) {
        make(dir / std::filesystem::u8path(nameOf(i)));
        const std::vector<std::string> listed = RawListing(dir);
        const auto [lowest, highest] = std::minmax_element(listed.begin(), listed.end());
        // This takes at least three entries: with one or two, the first is always the lowest or
        // the highest.
        if (listed.front() != *lowest && listed.front() != *highest) {
            return listed;
        }
    }
    throw std::runtime_error("the file system lists these names in sorted order");
}
