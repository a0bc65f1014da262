// coordinator-publish: turns a release folder into the tree that the update service serves, or
// says in one line why the updater would misread it.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "publish.h"
#include "publish_refusal.h"

// Sorts the arguments into options and folders, hands both to Publish and prints the text it
// returns on standard output. Errors go to standard error, and the exit status is 0 for success or
// help, 2 for a wrong number of folders and 1 when publishing throws.
int main(int argc, char** argv) {
    const std::string usage =
        "usage: coordinator-publish [--one-platform] RELEASE-FOLDER OUTPUT-FOLDER";
    PublishOptions options;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--one-platform") {
            options.onePlatform = true;
        } else {
            // The flag may stand before, between or after the folders; any other argument counts
            // as a folder, so "A B C" gives three and ends in the usage error.
            folders.push_back(argv[i]);
        }
    }
    // Must precede the folder count: the loop has already stored "--help" as a folder, and one
    // folder would exit with 2.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << usage << "\n"
                  << "Checks the release the way the updater reads it and writes the version "
                     "documents, the driver records, the archives and an nginx server block "
                     "into OUTPUT-FOLDER, which must not exist yet. --one-platform publishes "
                     "a release for one platform, whose other clients then get 404. See "
                     "docs/publishing.md.\n";
        return 0;
    }
    if (folders.size() != 2) {
        std::cerr << usage << "\n";
        return 2;
    }
    try {
        std::cout << Publish(std::filesystem::u8path(folders[0]),
                             std::filesystem::u8path(folders[1]), options);
        return 0;
    } catch (const PublishRefusal& e) {
        std::cerr << "coordinator-publish: refused: " << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "coordinator-publish: failed: " << e.what() << "\n";
    }
    // Both handlers end up here, so only the message tells a refusal from a failure.
    return 1;
}
