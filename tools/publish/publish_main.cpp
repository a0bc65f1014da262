// coordinator-publish: turns a release folder into the tree that the update service serves, or
// says in one line why the updater would misread it.
#include <exception>
#include <iostream>
#include <string>

#include "publish.h"
#include "publish_refusal.h"

int main(int argc, char** argv) {
    const std::string usage = "usage: coordinator-publish RELEASE-FOLDER OUTPUT-FOLDER";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << usage << "\n"
                  << "Checks the release the way the updater reads it and writes the version "
                     "documents, the driver records, the archives and an nginx server block "
                     "into OUTPUT-FOLDER, which must not exist yet. See docs/publishing.md.\n";
        return 0;
    }
    if (argc != 3) {
        std::cerr << usage << "\n";
        return 2;
    }
    try {
        std::cout << Publish(std::filesystem::u8path(argv[1]), std::filesystem::u8path(argv[2]));
        return 0;
    } catch (const PublishRefusal& e) {
        std::cerr << "coordinator-publish: refused: " << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "coordinator-publish: failed: " << e.what() << "\n";
    }
    return 1;
}
