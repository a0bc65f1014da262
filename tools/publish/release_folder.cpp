/*
 * Turns a release folder into a Release value, or throws PublishRefusal at the first rule it
 * breaks. ReadRelease starts with the description, since its platforms decide which entries may
 * stand in the folder and which systems the shared packages must suit. CheckTree then walks the
 * two packages against all those platforms, and ReadPlatform checks each platform's tool and
 * driver against that platform alone. Versions come from the updater's own readers, run on the
 * release as if it were an install directory. The code here only reads the folder; it writes
 * nothing to it.
 */
#include "release_folder.h"

#include <algorithm>
#include <map>
#include <set>

#include "entry_name_rules.h"
#include "entry_path.h"
#include "installed_versions.h"
#include "name_folding.h"
#include "publish_refusal.h"
#include "service_addresses.h"
#include "text_file.h"
#include "update_plan.h"
#include "value_rules.h"

namespace fs = std::filesystem;

namespace {

// The firmware version stands at characters 141, 143, 145 and 147 of the table's first line.
constexpr std::size_t kTableLineNeeded = 148;

// The size is compared first because the subtraction is unsigned: for a name shorter than the
// suffix it would wrap round, and compare would throw for a start beyond the end.
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Sorted, so that a release is refused for the same entry whatever order its disk lists them in.
std::vector<std::string> Names(const fs::path& folder) {
    // The names are kept as UTF-8 text, so whoever builds a path from one must go through
    // fs::u8path, as the callers here do.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().u8string());
    }
    // directory_iterator gives entries in no specified order, so the order is fixed here.
    std::sort(names.begin(), names.end());
    return names;
}

// The updater's reading of a file, with its failure named as the release has the file.
template <typename Read>
auto Readable(const std::string& shown, Read read) {
    // Runs `read` and passes its result through. Only a TextFileError is reworded; any other
    // exception leaves unchanged.
    try {
        return read();
    } catch (const TextFileError& e) {
        const std::string text = e.what();
        // Keeps what follows the last ": ", so the path in front gives way to the name in `shown`:
        // "/tmp/r/version.txt: too long" becomes "too long, so the updater cannot read it". A text
        // without ": " is kept whole.
        const std::size_t cut = text.rfind(": ");
        throw PublishRefusal(shown, (cut == std::string::npos ? text : text.substr(cut + 2)) +
                                        ", so the updater cannot read it");
    }
}

// Puts the parts together with "/", whatever the publishing system's own separator is: {"files",
// "a", "b"} gives "files/a/b", and no parts give an empty string.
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
// empty for none) symbolic links are kept, when they lead to a place inside it.
void CheckTree(const fs::path& path, const std::string& shown,
               const std::vector<std::string>& parts,
               const std::vector<const PlatformDescription*>& targets,
               const fs::path& linksWithin = {}) {
    // symlink_status looks at the entry itself. With fs::status a link would pass for the file or
    // folder it leads to, and the link rules below would never apply.
    const fs::file_status status = fs::symlink_status(path);
    if (!fs::is_symlink(status) && !fs::is_directory(status) && !fs::is_regular_file(status)) {
        throw PublishRefusal(shown, "neither a file nor a folder");
    }
    for (const PlatformDescription* target : targets) {
        const bool windows = target->sysstr == "Windows";
        // The name is split as the target's updater would split it and must come back as the same
        // parts. If one part comes back as two, the file would land somewhere other than where the
        // release shows it.
        const std::vector<std::string> unpacked = ContainedEntryParts(Joined(parts), windows);
        if (unpacked != parts) {
            throw PublishRefusal(shown, "the " + target->key + " updater would unpack it as \"" +
                                            Joined(unpacked) +
                                            "\": its name holds a separator or a drive there");
        }
        // This looks at the whole path under the install directory, not just the last name, so an
        // entry can be refused for where it stands as well as for what it is called.
        if (const auto fault =
                EntryPathFault(parts, CheckedInstallDirectory(target->sysstr), target->sysstr)) {
            throw PublishRefusal(shown, "cannot be unpacked on " + target->key + ": " + *fault);
        }
    }
    // This comes after the name checks, so a link's own name has to suit the targets too.
    if (fs::is_symlink(status)) {
        if (linksWithin.empty()) {
            throw PublishRefusal(shown,
                                 "a symbolic link: the archives carry links only inside "
                                 "a macOS application bundle");
        }
        const fs::path target = fs::read_symlink(path);
        // A relative target counts from the link's own folder, and lexically_normal resolves ".."
        // without touching the disk. In a bundle "macos/T.app", the link "T.app/Contents/x" to
        // "../../y" becomes "macos/y" and is refused, while "../y" becomes "macos/T.app/y" and
        // stays inside.
        if (target.is_absolute() ||
            !LiesLexicallyBelow((path.parent_path() / target).lexically_normal(), linksWithin)) {
            throw PublishRefusal(shown, "a symbolic link to \"" + target.string() +
                                            "\", which leads out of the bundle");
        }
        // A link is never followed, so the walk cannot leave the tree or go round in a circle.
        return;
    }
    if (!fs::is_directory(status)) {
        return;
    }
    // Per target, each name as its file system sees it; the updater folds by the same rule.
    std::vector<std::map<std::string, std::string>> folded(targets.size());
    // The maps are new for each folder: names can only clash with others in the same folder, and
    // the folders above have already been compared in theirs.
    for (const std::string& name : Names(path)) {
        const std::string childShown = shown + "/" + name;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            // emplace leaves an existing entry alone, so on a clash `at` holds the earlier name.
            // As names come sorted, "README" is stored first and "Readme" is the one refused on a
            // system that ignores case.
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
        // Each child gets its own copy of the parts, so one entry's name does not run on into the
        // next one's path.
        std::vector<std::string> childParts = parts;
        childParts.push_back(name);
        CheckTree(path / fs::u8path(name), childShown, childParts, targets, linksWithin);
    }
}

// The fault text from ValueFault finishes the sentence begun by `what` and the quoted value, so
// `what` must read as its subject.
void RefuseValue(const std::string& shown, const std::string& what, const std::string& value,
                 ValueKind kind) {
    if (const auto fault = ValueFault(value, kind)) {
        throw PublishRefusal(shown, what + " \"" + value + "\" " + *fault);
    }
}

// Checks one platform's folder and reads its versions. `self` holds just this platform, so its
// tool and driver need only suit the system they are for. The order matters: the driver's name is
// checked before it becomes part of a path, and both trees before the updater's reader runs on
// them.
PlatformRelease ReadPlatform(const fs::path& release, const PlatformDescription& platform,
                             const std::vector<const PlatformDescription*>& self) {
    const std::string& key = platform.key;
    const fs::path folder = release / key;
    const std::string extension = UpdateToolExtension(platform.sysstr);
    const std::string& driver = platform.driverDirectory;

    // Both name checks blame publish.json and not the platform's folder, because that is where the
    // name has to be corrected.
    if (!IsPlainEntryName(driver)) {
        throw PublishRefusal(kDescriptionName,
                             "the " + key + " driver directory \"" + driver +
                                 "\" is not a plain entry name: it must not be empty, \".\" "
                                 "or \"..\", nor hold '/', '\\' or ':'");
    }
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
    // As the link itself is examined, a platform folder that is a symbolic link is refused too,
    // even when it leads to a folder.
    if (!fs::is_directory(fs::symlink_status(folder))) {
        throw PublishRefusal(key, "missing: the folder of the " + key +
                                      " update tool and driver that publish.json describes");
    }

    // The description is copied in; the tool name and both versions start empty, and an empty
    // toolName means below that no tool has been found yet.
    PlatformRelease result{platform, {}, {}, {}};
    bool driverFound = false;
    for (const std::string& name : Names(folder)) {
        const std::string shown = key + "/" + name;
        // The driver is matched first and by its exact name. It cannot also be a tool, since names
        // with a tool's ending were refused above.
        if (name == driver) {
            driverFound = true;
        } else if (EndsWith(name, extension) && name.find("Upgrade") != std::string::npos) {
            // As the names are sorted, the tool that comes later in that order is the one refused,
            // and the message quotes the earlier one.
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
    // The loop chose the tool by name alone, so its kind is tested here: a folder named like an
    // ".exe" is refused for Windows, and a plain file named like an ".app" for macOS.
    if (platform.sysstr == "Windows" ? !fs::is_regular_file(toolStatus)
                                     : !fs::is_directory(toolStatus)) {
        throw PublishRefusal(toolShown, platform.sysstr == "Windows"
                                            ? "the Windows update tool must be a program file"
                                            : "the macOS update tool must be an application "
                                              "bundle, a folder");
    }
    // This can only be known once the loop has seen every entry.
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
    // The bundle's path is normalized because CheckTree compares it with normalized link targets;
    // a leftover ".." in one of them would spoil the comparison. The empty path for Windows
    // forbids links altogether.
    CheckTree(tool, toolShown, {result.toolName}, self,
              platform.sysstr == "Windows" ? fs::path() : tool.lexically_normal());
    // No link folder is passed, so links in the driver are refused on macOS as well.
    CheckTree(driverFolder, driverShown, {driver}, self);

    // The platform's folder is what its two archives unpack into the install directory, so the
    // updater's own reading of an install directory reads it as a client will.
    UpdateState state;
    // The reader takes the driver's folder name from the state, so it must be set before the call.
    state.CP210x_VCP_DriverDirectory = driver;
    Readable(versionShown, [&] {
        ReadInstalledVersions(folder, platform.sysstr, state);
        return 0;
    });
    result.toolVersion = state.current_UpdateToolVersion;
    result.driverVersion = state.current_CP210x_VCP_DriverVersion;
    RefuseValue(toolShown, "the tool's version (the three characters before \"" + extension + "\")",
                result.toolVersion, ValueKind::Version);
    // An empty version would not stop the updater but mislead it, so it is refused here with a
    // message of its own.
    if (result.driverVersion.empty()) {
        throw PublishRefusal(versionShown,
                             "the first line is empty, which the updater takes for "
                             "a driver it did not find");
    }
    return result;
}

}  // namespace

// The home folder is a constant, so the checks come out the same whichever user or machine
// publishes.
std::string CheckedInstallDirectory(const std::string& sysstr) {
    return InstallDirectory(sysstr, "/Users/coordinator-user");
}

Release ReadRelease(const fs::path& folder) {
    if (!fs::is_directory(folder)) {
        throw PublishRefusal(folder.u8string(), "not a folder");
    }
    Release release;
    release.folder = folder;
    release.description = ReadReleaseDescription(folder / kDescriptionName, kDescriptionName);

    // These names are always allowed; the loop below adds the described platforms. The comparison
    // is exact, so "Files" is refused.
    std::set<std::string> expected = {kDescriptionName, "files", "intermediate"};
    // The pointers lead into release.description.platforms, so that vector must not be changed
    // while `targets` is in use.
    std::vector<const PlatformDescription*> targets;
    for (const PlatformDescription& platform : release.description.platforms) {
        expected.insert(platform.key);
        targets.push_back(&platform);
    }
    for (const std::string& name : Names(folder)) {
        if (expected.count(name) == 0) {
            throw PublishRefusal(name, name == "windows" || name == "macos"
                                           ? "publish.json does not describe this platform"
                                           : "not part of a release: it holds publish.json, "
                                             "files, intermediate and a folder per platform");
        }
    }
    // Both packages go to every described platform, so a name that just one of them cannot create
    // is enough to refuse the release.
    for (const char* package : {"files", "intermediate"}) {
        if (!fs::is_directory(fs::symlink_status(folder / package))) {
            throw PublishRefusal(package, std::string("missing: the ") +
                                              (package[0] == 'f' ? "firmware" : "intermediate") +
                                              " package's folder");
        }
        CheckTree(folder / package, package, {package}, targets);
    }

    const std::string tableShown = "files/OTA_Device_Table";
    const fs::path table = folder / "files" / "OTA_Device_Table";
    if (!fs::is_regular_file(fs::symlink_status(table))) {
        throw PublishRefusal(tableShown,
                             "missing: the updater reads the installed firmware's "
                             "version from its first line");
    }
    const std::size_t length =
        Readable(tableShown, [&] { return ReadFirstLineText(table, kTableLineNeeded).size(); });
    // Characters are counted from 0, so reading character 147 takes a line of 148; one with 147 is
    // refused. This must come before the version is read below.
    if (length < kTableLineNeeded) {
        throw PublishRefusal(tableShown,
                             "the first line has " + std::to_string(length) +
                                 " characters: the updater reads the firmware version from "
                                 "characters 141, 143, 145 and 147, so it needs 148");
    }
    // Just the firmware version is taken from this state. The tool and driver versions are read in
    // ReadPlatform, with a state for each platform.
    UpdateState state;
    ReadInstalledVersions(folder, "Windows", state);
    release.firmwareVersion = state.current_nV420PackageVersion;
    RefuseValue(tableShown,
                "the firmware version (characters 141, 143, 145 and 147 of the first line)",
                release.firmwareVersion, ValueKind::Version);

    // The platforms are read in the description's order, so both lists run in parallel.
    for (const PlatformDescription& platform : release.description.platforms) {
        release.platforms.push_back(ReadPlatform(folder, platform, {&platform}));
    }
    return release;
}
