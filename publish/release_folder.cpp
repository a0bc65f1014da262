/*
 * Checks a release folder and reads the versions an updater would find in it. ReadRelease reads
 * the description first, because its platforms decide which top-level names may stand in the
 * folder and which systems' naming rules CheckTree applies. It then checks the two shared packages
 * and the firmware table, and hands each described platform to ReadPlatform. A broken rule is
 * thrown as a PublishRefusal, so a Release that is returned has passed these checks. The list of
 * skipped leftovers is passed by reference through the steps and grows in the order they run.
 */
#include "release_folder.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "entry_name_rules.h"
#include "entry_path.h"
#include "installed_versions.h"
#include "latest_version.h"
#include "name_folding.h"
#include "publish_refusal.h"
#include "service_addresses.h"
#include "system_leftovers.h"
#include "text_file.h"
#include "update_plan.h"
#include "value_rules.h"

namespace fs = std::filesystem;

namespace {

// The firmware version stands at characters 141, 143, 145 and 147 of the table's first line.
constexpr std::size_t kTableLineNeeded = 148;

// The size test must come first: the sizes are unsigned, so for a suffix longer than `s` the
// subtraction would wrap and compare would throw. A string equal to the suffix counts as ending
// with it.
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The first line's bytes, up to its line feed, that hold its first `characters` characters; the
// line has already been read as valid UTF-8, so a character begins at every byte that is no
// continuation byte.
std::string FirstLineStart(const fs::path& file, std::size_t characters) {
    // Binary mode keeps carriage returns on every platform; text mode on Windows would turn CR LF
    // into LF and CarriageReturnInside would judge other bytes than the file holds.
    std::ifstream in(file, std::ios::binary);
    std::string bytes;
    std::size_t seen = 0;
    for (char c; in.get(c) && c != '\n';) {
        const bool begins = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        // Stops at the first byte of the character after the last one wanted, so a multi-byte
        // character is never cut. With a limit of 2, the bytes 61 C3 A9 62 give 61 C3 A9: the byte
        // A9 begins nothing, and 62 would begin a third character.
        if (begins && ++seen > characters) {
            break;
        }
        bytes.push_back(c);
    }
    return bytes;
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool BeginsWithByteOrderMark(const std::string& bytes) {
    // compare clips the range to the string's length, so an empty or one-byte line is simply
    // unequal and nothing is thrown.
    return bytes.compare(0, 3, kByteOrderMark) == 0;
}

// The updater removes every carriage return from the first line, so one that does not end the
// line moves every character after it; which character it is (counted from 1), or 0 for none.
std::size_t CarriageReturnInside(const std::string& lineStart) {
    std::size_t character = 0;
    for (std::size_t i = 0; i < lineStart.size(); ++i) {
        if ((static_cast<unsigned char>(lineStart[i]) & 0xC0) != 0x80) {
            ++character;
        }
        // A carriage return in the last place is taken for the first half of a CR LF ending and
        // not reported. For "1.2\r3" the result is 4; for "1.2\r" it is 0. The caller must
        // therefore pass at least one character beyond the last position it cares about, or the
        // whole line.
        if (lineStart[i] == '\r' && i + 1 < lineStart.size()) {
            return character;
        }
    }
    return 0;
}

// Sorted, so that a release is refused for the same entry whatever order its disk lists them in.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    // Lists one level only. The names are UTF-8, so a caller has to go through fs::u8path to turn
    // one back into a path.
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().u8string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The updater's reading of a file, with its failure named as the release has the file.
template <typename Read>
auto Readable(const std::string& shown, Read read) {
    try {
        return read();
    } catch (const TextFileError& e) {
        const std::string text = e.what();
        // Keeps what follows the last ": ", so "x: y" becomes "y" and a path in front of it drops
        // out; a text without that mark is used whole. Exceptions of other types pass through
        // unchanged.
        const std::size_t cut = text.rfind(": ");
        throw PublishRefusal(shown, (cut == std::string::npos ? text : text.substr(cut + 2)) +
                                        ", so the updater cannot read it");
    }
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        joined += (joined.empty() ? "" : "/") + part;
    }
    return joined;
}

// Every entry below `path` (named `shown`; `parts` is its name in the archive) must be a file or
// a folder whose name each target system can create where its updater unpacks it, and no two
// may differ only in case where a target ignores case. Below `linksWithin` (a macOS bundle;
// empty for none) symbolic links are kept, when they lead to a place inside it. What an
// operating system left below `path` goes into `skipped`; in the bundle it is refused.
void CheckTree(const fs::path& path, const std::string& shown,
               const std::vector<std::string>& parts,
               const std::vector<const PlatformDescription*>& targets,
               std::vector<std::string>& skipped, const fs::path& linksWithin = {}) {
    // symlink_status looks at the entry itself and not at what a link points to; fs::status would
    // make a link look like its target, and the link rules below would never apply. An entry that
    // does not exist is refused by the next test too.
    const fs::file_status status = fs::symlink_status(path);
    if (!fs::is_symlink(status) && !fs::is_directory(status) && !fs::is_regular_file(status)) {
        throw PublishRefusal(shown, "neither a file nor a folder");
    }
    // Runs before the branches for links and files, so the name of every entry that is visited is
    // checked, whatever its kind.
    for (const PlatformDescription* target : targets) {
        const bool windows = target->sysstr == "Windows";
        // A round trip: the parts are joined with "/" and split again as the target would do it,
        // and must come back unchanged. A name that is one part here but becomes two there,
        // through a separator that only the target knows, is caught this way.
        const std::vector<std::string> unpacked = ContainedEntryParts(Joined(parts), windows);
        if (unpacked != parts) {
            throw PublishRefusal(shown, "the " + target->key + " updater would unpack it as \"" +
                                            Joined(unpacked) +
                                            "\": its name holds a separator or a drive there");
        }
        // The parts are counted from the archive's root and judged together with the install
        // directory, so the place of the release folder on this machine has no influence on the
        // result.
        if (const auto fault =
                EntryPathFault(parts, CheckedInstallDirectory(target->sysstr), target->sysstr)) {
            throw PublishRefusal(shown, "cannot be unpacked on " + target->key + ": " + *fault);
        }
    }
    if (fs::is_symlink(status)) {
        if (linksWithin.empty()) {
            throw PublishRefusal(shown,
                                 "a symbolic link: the archives carry links only inside "
                                 "a macOS application bundle");
        }
        const fs::path target = fs::read_symlink(path);
        // A relative target is resolved from the folder that holds the link, and ".." is removed
        // by text alone, without asking the disk. In B.app/Contents, "../x" gives B.app/x and is
        // kept, while "../../x" gives a neighbour of B.app and is refused. `linksWithin` must be
        // in normal form as well, or the comparison would not match.
        if (target.is_absolute() ||
            !LiesLexicallyBelow((path.parent_path() / target).lexically_normal(), linksWithin)) {
            throw PublishRefusal(shown, "a symbolic link to \"" + target.string() +
                                            "\", which leads out of the bundle");
        }
        // A link is never followed, so a link to a folder above it cannot make the recursion
        // endless.
        return;
    }
    if (!fs::is_directory(status)) {
        return;
    }
    // Per target, each name as its file system sees it; the updater folds by the same rule.
    std::vector<std::map<std::string, std::string>> folded(targets.size());
    for (const std::string& name : Names(path)) {
        const std::string childShown = shown + "/" + name;
        // Tested before the names are folded, so a leftover takes no place in the maps and cannot
        // clash with a real entry. Skipping also means that nothing below it is looked at.
        if (IsSystemLeftover(name)) {
            if (!linksWithin.empty()) {
                throw PublishRefusal(childShown,
                                     "left by an operating system inside the application "
                                     "bundle, whose sealed signature covers it: remove it where "
                                     "the bundle is made, and sign the bundle again");
            }
            skipped.push_back(childShown);
            continue;
        }
        for (std::size_t i = 0; i < targets.size(); ++i) {
            // emplace leaves an existing entry alone, so `at` then points to the earlier name.
            // Where case is ignored, "Readme" sorts before "readme", so the refusal is for
            // "readme" and names "Readme" as the other. The maps belong to this one folder: equal
            // names in two different folders do not clash.
            const auto [at, fresh] =
                folded[i].emplace(FoldName(name, NameRuleFor(targets[i]->sysstr)), name);
            if (!fresh) {
                throw PublishRefusal(childShown, "differs from \"" + at->second +
                                                     "\" only in case or Unicode normalization, "
                                                     "and the file system of " +
                                                     targets[i]->key +
                                                     " keeps only one of the two");
            }
        }
        // A copy for each child, so that one sibling's name does not end up in the next one's
        // path.
        std::vector<std::string> childParts = parts;
        childParts.push_back(name);
        CheckTree(path / fs::u8path(name), childShown, childParts, targets, skipped, linksWithin);
    }
}

// ValueFault returns the end of the sentence, or nothing for a good value; the message puts what
// was read and the value itself in front of it.
void RefuseValue(const std::string& shown, const std::string& what, const std::string& value,
                 ValueKind kind) {
    if (const auto fault = ValueFault(value, kind)) {
        throw PublishRefusal(shown, what + " \"" + value + "\" " + *fault);
    }
}

// The archive keeps each file's run bit as the release folder has it, so a bundle whose program
// lacks it unpacks into a tool that macOS will not start.
void CheckBundlePrograms(const fs::path& bundle, const std::string& shown) {
    // Relies on CheckTree having passed the bundle first: that refuses system leftovers inside it,
    // so none of them can be counted as a program here.
    const fs::path programs = bundle / "Contents" / "MacOS";
    bool found = false;
    if (fs::is_directory(fs::symlink_status(programs))) {
        for (const std::string& name : Names(programs)) {
            const fs::file_status status = fs::symlink_status(programs / fs::u8path(name));
            // Subfolders and links are passed over, neither counted as a program nor asked for a
            // run bit. A Contents/MacOS that is itself a link fails the test above and counts as
            // absent.
            if (!fs::is_regular_file(status)) {
                continue;
            }
            found = true;
            // Looks at the owner's bit alone; a file that just group or others may run is refused.
            if ((status.permissions() & fs::perms::owner_exec) == fs::perms::none) {
                throw PublishRefusal(shown + "/Contents/MacOS/" + name,
                                     "lacks its run bit, which the archive keeps as it is here, "
                                     "so the update tool would not start: chmod +x it where the "
                                     "bundle is made, and sign the bundle again");
            }
        }
    }
    // Reached with `found` unset both when the folder is absent and when it holds no regular file.
    if (!found) {
        throw PublishRefusal(shown,
                             "holds no program in Contents/MacOS, so the update tool "
                             "would not start");
    }
}

// Works from the outside in: the names in the platform's folder, then the kinds of the tool and
// the driver, then both trees, and the versions last, when the files they are read from are known
// to exist. `self` holds the platforms whose naming rules apply to the trees below.
PlatformRelease ReadPlatform(const fs::path& release, const PlatformDescription& platform,
                             const std::vector<const PlatformDescription*>& self,
                             std::vector<std::string>& skipped) {
    const std::string& key = platform.key;
    const fs::path folder = release / key;
    const std::string extension = UpdateToolExtension(platform.sysstr);
    const std::string& driver = platform.driverDirectory;

    // Must precede every use of the name in a path: ".." or a name with a separator would lead the
    // checks below out of the platform's folder.
    if (!IsPlainEntryName(driver)) {
        throw PublishRefusal(kDescriptionName,
                             "the " + key + " driver directory \"" + driver +
                                 "\" is not a plain entry name: it must not be empty, \".\" "
                                 "or \"..\", nor hold '/', '\\' or ':'");
    }
    // Without this rule a driver folder could have a name that also fits the update tool, and the
    // loop below could not tell the two apart by name.
    if (!IsDriverDirectoryName(driver, platform.sysstr)) {
        throw PublishRefusal(
            kDescriptionName,
            "the " + key + " driver directory \"" + driver +
                "\" is reserved: it is one of the install directory's own "
                "names, ends with \".zip\", \".exe\" or \".app\"" +
                (platform.sysstr == "Windows" ? ", is a device name or ends with a dot or a space"
                                              : "") +
                " (case aside)");
    }
    if (!fs::is_directory(fs::symlink_status(folder))) {
        throw PublishRefusal(key, "missing: the folder of the " + key +
                                      " update tool and driver that publish.json describes");
    }

    PlatformRelease result{platform, {}, {}, {}};
    bool driverFound = false;
    for (const std::string& name : Names(folder)) {
        const std::string shown = key + "/" + name;
        if (IsSystemLeftover(name)) {
            // Before the tool is looked for: "._CoordinatorUpgrade-1.1.app" would be a second.
            skipped.push_back(shown);
        } else if (name == driver) {
            // The name was compared byte for byte, so a folder whose case differs from
            // publish.json does not set this flag.
            driverFound = true;
        } else if (EndsWith(name, extension) && name.find("Upgrade") != std::string::npos) {
            // An empty toolName stands for none seen yet. The listing is sorted, so of two tools
            // the later in byte order is the one refused.
            if (!result.toolName.empty()) {
                throw PublishRefusal(shown, "a second update tool beside \"" + result.toolName +
                                                "\": the updater takes whichever the disk lists "
                                                "first");
            }
            result.toolName = name;
        } else {
            throw PublishRefusal(shown, "not part of a release: " + key +
                                            " holds the update tool (a name ending with \"" +
                                            extension +
                                            "\" that holds \"Upgrade\") and the driver folder " +
                                            "\"" + driver + "\" only");
        }
    }
    if (result.toolName.empty()) {
        throw PublishRefusal(key,
                             "holds no update tool: the updater looks for an entry whose "
                             "name ends with \"" +
                                 extension + "\" and holds \"Upgrade\"");
    }
    const std::string toolShown = key + "/" + result.toolName;
    const fs::file_status toolStatus = fs::symlink_status(folder / fs::u8path(result.toolName));
    // Both tests use the entry's own status, so a link in the tool's place is refused on either
    // system, even if it leads to the right kind of entry.
    if (platform.sysstr == "Windows" ? !fs::is_regular_file(toolStatus)
                                     : !fs::is_directory(toolStatus)) {
        throw PublishRefusal(toolShown, platform.sysstr == "Windows"
                                            ? "the Windows update tool must be a program file"
                                            : "the macOS update tool must be an application "
                                              "bundle, a folder");
    }
    if (!driverFound) {
        throw PublishRefusal(key + "/" + driver,
                             "missing: the driver folder that publish.json names for " + key);
    }
    const std::string driverShown = key + "/" + driver;
    const fs::path driverFolder = folder / fs::u8path(driver);
    if (!fs::is_directory(fs::symlink_status(driverFolder))) {
        throw PublishRefusal(driverShown, "the driver must be a folder");
    }
    const std::string versionShown = driverShown + "/version.txt";
    // Has to be a regular file in its own right; a link to a version file elsewhere does not pass.
    if (!fs::is_regular_file(fs::symlink_status(driverFolder / "version.txt"))) {
        throw PublishRefusal(versionShown,
                             "missing: the updater reads the installed driver's version from its "
                             "first line, and without it every client downloads the driver on "
                             "every run");
    }
    if (!fs::is_regular_file(
            fs::symlink_status(driverFolder / fs::u8path(platform.driverInstaller)))) {
        throw PublishRefusal(
            driverShown + "/" + platform.driverInstaller,
            "missing: the installer that publish.json names for the " + key + " driver");
    }

    const fs::path tool = folder / fs::u8path(result.toolName);
    // The parts begin with the tool's own name and not with the platform's key, since the key is
    // no part of the path inside the archive. An empty last argument forbids links, so the bundle
    // is the one place where they may stand; its path is normalized to match the link targets
    // CheckTree compares with it.
    CheckTree(tool, toolShown, {result.toolName}, self, skipped,
              platform.sysstr == "Windows" ? fs::path() : tool.lexically_normal());
    // The driver is checked without a link root, so links in it are refused on macOS as well.
    CheckTree(driverFolder, driverShown, {driver}, self, skipped);
    if (platform.sysstr != "Windows") {
        CheckBundlePrograms(tool, toolShown);
    }

    // The platform's folder is what its two archives unpack into the install directory, so the
    // updater's own reading of an install directory reads it as a client will.
    UpdateState state;
    // Set before the read, which learns from the state which folder holds the driver's
    // version.txt.
    state.CP210x_VCP_DriverDirectory = driver;
    // The versions come back through `state`; the returned 0 has no meaning.
    Readable(versionShown, [&] {
        ReadInstalledVersions(folder, platform.sysstr, state);
        return 0;
    });
    result.toolVersion = state.current_UpdateToolVersion;
    result.driverVersion = state.current_CP210x_VCP_DriverVersion;
    RefuseValue(toolShown, "the tool's version (the three characters before \"" + extension + "\")",
                result.toolVersion, ValueKind::Version);
    // Compares what is read with what the maker wrote. For a name ending in "-1.1.app" the stem
    // ends in "-1.1", both sides are "1.1" and the tool passes. For "-12.0.app" the last three
    // characters are "2.0" but the written version is "12.0", so it is refused.
    const std::string stem = result.toolName.substr(0, result.toolName.size() - extension.size());
    const std::size_t dash = stem.rfind('-');
    // The case without a dash needs its own answer: npos + 1 wraps to 0, and substr would return
    // the whole stem as the version.
    const std::string written = dash == std::string::npos ? "" : stem.substr(dash + 1);
    if (written != result.toolVersion) {
        throw PublishRefusal(
            toolShown,
            "the updater reads the tool's version as \"" + result.toolVersion +
                "\", the three characters before \"" + extension + "\", " +
                (written.empty() ? std::string("and the name writes no version after a \"-\"")
                                 : "not \"" + written + "\" as written after the last \"-\"") +
                ": a tool's version has exactly three characters");
    }
    if (result.driverVersion.empty()) {
        throw PublishRefusal(versionShown,
                             "the first line is empty, which the updater takes for "
                             "a driver it did not find");
    }
    // The raw bytes are read again because the version in `state` has already lost its carriage
    // returns. The limit is a count of characters, not bytes.
    const std::string versionLine = FirstLineStart(driverFolder / "version.txt", kMaxAnswerSize);
    // The mark is one character but three bytes in UTF-8, which is why the message drops three
    // bytes from the version to show the rest.
    if (BeginsWithByteOrderMark(versionLine)) {
        throw PublishRefusal(versionShown,
                             "begins with a UTF-8 byte-order mark, which the updater keeps: it "
                             "would read the driver version as U+FEFF followed by \"" +
                                 result.driverVersion.substr(3) + "\"");
    }
    // Positions count from 1, so 0 is free to mean none and the condition is true just when one
    // was found.
    if (const std::size_t at = CarriageReturnInside(versionLine)) {
        throw PublishRefusal(versionShown,
                             "character " + std::to_string(at) +
                                 " of the first line is a carriage return without a line feed: "
                                 "the updater removes it and reads on, as the driver version \"" +
                                 result.driverVersion + "\"");
    }
    return result;
}

}  // namespace

// The home folder is a constant, so the length limits come out the same whoever runs the command
// and on whatever machine.
std::string CheckedInstallDirectory(const std::string& sysstr) {
    return InstallDirectory(sysstr, "/Users/coordinator-user");
}

Release ReadRelease(const fs::path& folder) {
    // This test follows links, unlike those below, so the release folder itself may be reached
    // through one.
    if (!fs::is_directory(folder)) {
        throw PublishRefusal(folder.u8string(), "not a folder");
    }
    Release release;
    release.folder = folder;
    release.description = ReadReleaseDescription(folder / kDescriptionName, kDescriptionName);

    std::set<std::string> expected = {kDescriptionName, "files", "intermediate"};
    std::vector<const PlatformDescription*> targets;
    for (const PlatformDescription& platform : release.description.platforms) {
        expected.insert(platform.key);
        // Points into release.description.platforms, so that vector must not be changed or moved
        // while `targets` is in use.
        targets.push_back(&platform);
    }
    // Looks for names that do not belong; it does not notice one that is absent. The packages are
    // tested below and the platform folders in ReadPlatform.
    for (const std::string& name : Names(folder)) {
        if (IsSystemLeftover(name)) {
            release.skipped.push_back(name);
        } else if (expected.count(name) == 0) {
            throw PublishRefusal(name, name == "windows" || name == "macos"
                                           ? "publish.json does not describe this platform"
                                           : "not part of a release: it holds publish.json, "
                                             "files, intermediate and a folder per platform");
        }
    }
    for (const char* package : {"files", "intermediate"}) {
        if (!fs::is_directory(fs::symlink_status(folder / package))) {
            throw PublishRefusal(package, std::string("missing: the ") +
                                              (package[0] == 'f' ? "firmware" : "intermediate") +
                                              " package's folder");
        }
        // Both packages go to every platform, so they must satisfy the rules of all described
        // targets at once: a clash of case on one system refuses the release for the others too.
        // No link root is passed, so links are refused.
        CheckTree(folder / package, package, {package}, targets, release.skipped);
    }

    const std::string tableShown = "files/OTA_Device_Table";
    const fs::path table = folder / "files" / "OTA_Device_Table";
    if (!fs::is_regular_file(fs::symlink_status(table))) {
        throw PublishRefusal(tableShown,
                             "missing: the updater reads the installed firmware's "
                             "version from its first line");
    }
    // size() counts characters, not bytes, because the line is decoded to UTF-32, the same unit as
    // the version's positions.
    const std::size_t length =
        Readable(tableShown, [&] { return ReadFirstLineText(table, kTableLineNeeded).size(); });
    // The highest position is 147 counted from 0, so a line of 147 characters ends at position 146
    // and is one short.
    if (length < kTableLineNeeded) {
        throw PublishRefusal(
            tableShown, "the first line has " + std::to_string(length) +
                            " characters: the updater reads the firmware version from "
                            "characters 141, 143, 145 and 147 (counted from 0), so it needs 148");
    }
    // The release folder is read as if it were an install directory, since files/ stands directly
    // in it. Just the firmware version is taken from this state; tool and driver versions are read
    // per platform with a state of their own.
    UpdateState state;
    ReadInstalledVersions(folder, "Windows", state);
    release.firmwareVersion = state.current_nV420PackageVersion;
    // One character more, for a carriage return that stands at the last position read.
    const std::string tableStart = FirstLineStart(table, kTableLineNeeded + 1);
    if (BeginsWithByteOrderMark(tableStart)) {
        // What an editor shows, which hides the mark.
        const std::u32string shown = ReadFirstLineText(table, kTableLineNeeded + 1).substr(1);
        std::u32string meant;
        // The text was read one character longer because dropping the mark shifts everything by
        // one. A line of exactly 148 characters with the mark has 147 left, so the bound on `at`
        // ends the loop after 145 and three characters are shown.
        for (std::size_t at = 141; at <= 147 && at < shown.size(); at += 2) {
            meant.push_back(shown[at]);
        }
        throw PublishRefusal(tableShown,
                             "begins with a UTF-8 byte-order mark, which the updater counts as "
                             "the first character: it would read the firmware version as \"" +
                                 release.firmwareVersion + "\", not \"" + EncodeUtf8(meant) + "\"");
    }
    if (const std::size_t at = CarriageReturnInside(tableStart)) {
        throw PublishRefusal(tableShown,
                             "character " + std::to_string(at) +
                                 " of the first line is a carriage return without a line feed: "
                                 "the updater removes it and reads on into what follows, so it "
                                 "would read the firmware version as \"" +
                                 release.firmwareVersion + "\"");
    }

    // Comes after the tests for the mark and the carriage return: either can spoil the version,
    // and their messages name the cause where this one could just show the odd value.
    RefuseValue(
        tableShown,
        "the firmware version (characters 141, 143, 145 and 147 of the first line, counted from 0)",
        release.firmwareVersion, ValueKind::Version);

    // Each platform is checked against itself alone, so a macOS bundle need not satisfy Windows'
    // naming rules. The results keep the order of the description.
    for (const PlatformDescription& platform : release.description.platforms) {
        release.platforms.push_back(ReadPlatform(folder, platform, {&platform}, release.skipped));
    }
    return release;
}
