// The publishing command's whole job: a release folder checked, its tree written beside the
// output folder, read back, and only then put in place, so that a refused release leaves
// nothing behind.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "release_signing.h"

struct PublishOptions {
    // The maker means to publish one platform only, whose server then answers the other
    // platform's version document with 404; without it such a release is refused.
    bool onePlatform = false;
    // Called with the site folder once the tree is written, before it is read back: the way a
    // test spoils what was written, as a faulty disk or writer would.
    std::function<void(const std::filesystem::path& site)> beforeReadBack;
    // The keys, serial and expiry of the release manifests; without keys none is written.
    SigningOptions signing;
};

// Publishes the release in `releaseFolder` as the tree `out`, which must not exist yet; its
// parent must. Returns what was published, a few lines for the maker to look over. Throws
// PublishRefusal for anything the updater would misread, with nothing written.
std::string Publish(const std::filesystem::path& releaseFolder, const std::filesystem::path& out,
                    const PublishOptions& options = {});
