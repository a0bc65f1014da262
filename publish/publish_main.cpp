// coordinator-publish: turns a release folder into the tree that the update service serves, or
// says in one line why the updater would misread it; signs the tree's release manifests, and
// signs them again before they expire.
#include <charconv>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "publish.h"
#include "publish_refusal.h"
#include "release_signing.h"

namespace {

// Goes to standard output when help is asked for, and to standard error with exit status 2 when
// the command line does not fit it.
const char kUsage[] =
    "usage: coordinator-publish [--key FILE]... [--serial N] [--previous OUT-FOLDER]\n"
    "                           [--retire KEYID]... [--expires DAYS] [--one-platform]\n"
    "                           RELEASE-FOLDER OUTPUT-FOLDER\n"
    "       coordinator-publish --resign OUTPUT-FOLDER --key FILE... [--retire KEYID]...\n"
    "                           [--serial N] [--expires DAYS]";

// The whole value must be the number. from_chars skips no leading blank and takes no plus sign;
// "12x" parses as 12 but leaves end before the x, and a number too large for the type comes back
// as an error, so all of these are refused. For an unsigned type "-1" is refused as well.
template <typename Number>
Number NumberOption(const std::string& option, const std::string& value) {
    Number number{};
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
        throw PublishRefusal(option, "\"" + value + "\" is not a number");
    }
    return number;
}

}  // namespace

// Exit status 0 means done, 1 a refusal or failure told in one line, and 2 a command line that
// does not fit the usage.
int main(int argc, char** argv) {
    // Help is recognised as the sole argument; "--help" among others counts as an unknown option
    // and ends with status 2.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage << "\n"
                  << "Checks the release the way the updater reads it and writes the version "
                     "documents, the driver records, the archives, the release manifests signed "
                     "by each --key (a private Ed25519 key in PEM) and an nginx server block "
                     "into OUTPUT-FOLDER, which must not exist yet. --serial must grow with "
                     "every release: give the previous tree with --previous. --expires defaults "
                     "to 90 days. --resign signs a published tree again. A key that signed the "
                     "tree being replaced must sign again unless --retire names its key id. "
                     "--one-platform "
                     "publishes a release for one platform, whose other clients then get 404. "
                     "See docs/publishing.md.\n";
        return 0;
    }
    try {
        PublishOptions options;
        std::optional<std::string> resign;
        std::vector<std::string> folders;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // An option that reads argv[++i] below must be listed here too: this check is what
            // keeps that read from running past the last argument.
            const bool takesValue = arg == "--key" || arg == "--serial" || arg == "--previous" ||
                                    arg == "--expires" || arg == "--resign" || arg == "--retire";
            if (takesValue && i + 1 == argc) {
                std::cerr << kUsage << "\n";
                return 2;
            }
            if (arg == "--key") {
                options.signing.keys.push_back(ReadSigningKey(std::filesystem::u8path(argv[++i])));
            } else if (arg == "--serial") {
                options.signing.serial = NumberOption<std::uint64_t>(arg, argv[++i]);
                // NumberOption accepts 0, so it is turned away here.
                if (options.signing.serial == 0) {
                    throw PublishRefusal(arg, "give a serial above 0");
                }
            } else if (arg == "--retire") {
                options.signing.retire.push_back(argv[++i]);
            } else if (arg == "--previous") {
                options.signing.previous = std::filesystem::u8path(argv[++i]);
            } else if (arg == "--expires") {
                options.signing.expiresDays = NumberOption<int>(arg, argv[++i]);
            } else if (arg == "--resign") {
                resign = argv[++i];
            } else if (arg == "--one-platform") {
                options.onePlatform = true;
            } else if (arg.rfind("--", 0) == 0) {
                // rfind from position 0 tests the beginning alone, so whatever starts with two
                // dashes and matched no option above is unknown rather than a folder.
                std::cerr << kUsage << "\n";
                return 2;
            } else {
                folders.push_back(arg);
            }
        }
        // Signing again works on the one tree named by the option itself, so a folder or a
        // previous tree beside it contradicts the usage.
        if (resign) {
            if (!folders.empty() || options.signing.previous) {
                std::cerr << kUsage << "\n";
                return 2;
            }
            std::cout << Resign(std::filesystem::u8path(*resign), options.signing);
            return 0;
        }
        if (folders.size() != 2) {
            std::cerr << kUsage << "\n";
            return 2;
        }
        std::cout << Publish(std::filesystem::u8path(folders[0]),
                             std::filesystem::u8path(folders[1]), options);
        return 0;
    } catch (const PublishRefusal& e) {
        // PublishRefusal derives from std::exception, so its handler has to stand first; the other
        // way round a refusal would be reported as a failure. Both handlers then fall through to
        // the return of 1.
        std::cerr << "coordinator-publish: refused: " << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "coordinator-publish: failed: " << e.what() << "\n";
    }
    return 1;
}
