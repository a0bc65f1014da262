// The tree a release is published as: the documents in the form the service writes, and the
// same bytes every time the same release is published, whatever the files' dates, modes beyond
// the runnable bit, or the order the disk lists them in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "publish.h"
#include "release_fixture.h"
#include "run_process.h"
#include "temp_dir.h"
#include "unsorted_listing.h"
#include "zip_reader.h"

namespace fs = std::filesystem;

namespace {

// Every file of the tree below `root`, by its path, with its bytes.
std::map<std::string, std::string> Files(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), root).generic_string()] = ReadFile(entry.path());
        }
    }
    return files;
}

TEST(PublishedTree, DocumentsAreCompactWithEscapedSlashesAndRecordsArePerPlatform) {
    const TempDir dir;
    WriteRelease(dir.path() / "release");
    Publish(dir.path() / "release", dir.path() / "out");
    const fs::path site = dir.path() / "out" / "www";
    const std::string address =
        R"(https:\\/\\/updates\.example\.com\\/downloads\\/[0-9a-f]{16}\\/)";
    const std::string document =
        R"(\{"UpdateToolVersion":"1\.1","UpdateToolUrl":")" + address +
        R"(update\.zip","nV420PackageVersion":"2050","nV420PackageUrl":")" + address +
        R"(files\.zip","IntermediateUrl":")" + address + R"(intermediate\.zip"\})";
    for (const char* name : {"nv420ToolVersion", "nv420ToolMacVersion"}) {
        const std::string text = ReadFile(site / "nv420test" / "appApi" / "get" / name);
        EXPECT_TRUE(std::regex_match(text, std::regex(document))) << name << ": " << text;
    }
    EXPECT_TRUE(
        std::regex_match(ReadFile(site / "drivers" / "windows.json"),
                         std::regex(R"(\{"version":"6\.1\.0","directory":"CP210x_VCP_Windows",)"
                                    R"("installer":"Setup_x64\.exe","link":")" +
                                    address + R"(CP210x_VCP_Windows\.zip"\})")));
    EXPECT_TRUE(std::regex_match(ReadFile(site / "drivers" / "macos.json"),
                                 std::regex(R"(\{"version":"6\.1\.0","directory":"CP210x_VCP_Mac",)"
                                            R"("installer":"Installer\.pkg","link":")" +
                                            address + R"(CP210x_VCP_Mac\.zip"\})")));
    // The firmware and intermediate archives serve both platforms from one address each.
    EXPECT_EQ(Files(site / "downloads").size(), 6u);
}

TEST(PublishedTree, TheSameReleaseGivesTheSameBytes) {
    const TempDir dir;
    const fs::path first = dir.path() / "first";
    const fs::path second = dir.path() / "second";
    WriteRelease(first);
    // A folder that the disk lists out of order, which an archive must not follow.
    MakeUnsortedListing(
        first / "intermediate" / "images", [](int i) { return "image-" + std::to_string(i); },
        [](const fs::path& file) { WriteFile(file, file.filename().string()); });
    // The second copy is made in another order, so its folders list differently, with other
    // dates and without group and other permissions.
    WriteFile(second / "zzz-made-first", "");
    fs::remove(second / "zzz-made-first");
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(first)) {
        paths.push_back(entry.path());
    }
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        const fs::path target = second / fs::relative(*it, first);
        if (fs::is_directory(*it)) {
            fs::create_directories(target);
        } else {
            fs::create_directories(target.parent_path());
            fs::copy_file(*it, target);
            fs::last_write_time(target, fs::last_write_time(*it) - std::chrono::hours(24 * 400));
            fs::permissions(target, fs::perms::group_all | fs::perms::others_all,
                            fs::perm_options::remove);
        }
    }

    Publish(first, dir.path() / "out1");
    Publish(second, dir.path() / "out2");
    const auto one = Files(dir.path() / "out1" / "www");
    const auto two = Files(dir.path() / "out2" / "www");
    EXPECT_EQ(one.size(), 10u);
    for (const auto& [path, bytes] : one) {
        if (path.size() > 4 && path.substr(path.size() - 4) == ".zip") {
            const ZipReader reader(dir.path() / "out1" / "www" / path);
            std::vector<std::string> names;
            for (std::size_t i = 0; i < reader.size(); ++i) {
                names.push_back(reader.entry(i).name);
            }
            EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << path;
        }
    }
    for (const auto& [path, bytes] : one) {
        const auto other = two.find(path);
        ASSERT_NE(other, two.end()) << path << " is missing from the second tree";
        EXPECT_TRUE(other->second == bytes) << path << " differs";
    }
    EXPECT_EQ(one.size(), two.size());
}

// A bundle's framework links, as macOS bundles carry them, stay links in the tool's archive, and
// unzip, which unpacks that archive on macOS, makes them again.
TEST(PublishedTree, BundleLinksStayLinks) {
    const TempDir dir;
    const fs::path release = dir.path() / "release";
    WriteRelease(release);
    const fs::path framework =
        release / "macos" / kMacTool / "Contents" / "Frameworks" / "Core.framework";
    WriteFile(framework / "Versions" / "A" / "Core", "library");
    fs::create_symlink("A", framework / "Versions" / "Current");
    fs::create_symlink("Versions/Current/Core", framework / "Core");
    Publish(release, dir.path() / "out");

    fs::path archive;
    for (const auto& [path, bytes] : Files(dir.path() / "out" / "www")) {
        if (path.find("update.zip") != std::string::npos &&
            bytes.find(".app/") != std::string::npos) {
            archive = dir.path() / "out" / "www" / path;
        }
    }
    ASSERT_FALSE(archive.empty());
    std::map<std::string, bool> links;
    const ZipReader reader(archive);
    for (std::size_t i = 0; i < reader.size(); ++i) {
        links[reader.entry(i).name] = reader.entry(i).isSymlink;
    }
    const std::string inside = std::string(kMacTool) + "/Contents/Frameworks/Core.framework/";
    EXPECT_TRUE(links[inside + "Core"]);
    EXPECT_TRUE(links[inside + "Versions/Current"]);
    EXPECT_FALSE(links[inside + "Versions/A/Core"]);

    const fs::path unpacked = dir.path() / "unpacked";
    fs::create_directories(unpacked);
    ASSERT_EQ(RunProcess("unzip", {"-q", archive.string()}, unpacked).exitStatus, 0);
    const fs::path made = unpacked / kMacTool / "Contents" / "Frameworks" / "Core.framework";
    ASSERT_TRUE(fs::is_symlink(made / "Versions" / "Current"));
    EXPECT_EQ(fs::read_symlink(made / "Versions" / "Current"), "A");
    EXPECT_EQ(fs::read_symlink(made / "Core"), "Versions/Current/Core");
    EXPECT_EQ(ReadFile(made / "Core"), "library");
}

// What Finder and Explorer leave in a release, outside the bundle, is named once and published
// nowhere: the tree is the clean release's, byte for byte.
TEST(PublishedTree, SystemLeftoversAreSkippedAndNamed) {
    const TempDir dir;
    WriteRelease(dir.path() / "clean");
    const fs::path release = dir.path() / "release";
    WriteRelease(release);
    const std::vector<std::string> leftovers = {
        ".DS_Store",
        "files/Thumbs.db",
        "files/._coordinator.ota",
        "intermediate/__MACOSX/boot/._bootloader.bin",
        "macos/._CoordinatorUpgrade-1.1.app",
        "macos/.DS_Store",
        "macos/CP210x_VCP_Mac/.DS_Store",
        "windows/CP210x_VCP_Windows/Desktop.ini",
        "windows/desktop.ini",
    };
    for (const std::string& leftover : leftovers) {
        WriteFile(release / leftover, "left behind");
    }
    Publish(dir.path() / "clean", dir.path() / "out-clean");
    const std::string summary = Publish(release, dir.path() / "out");

    for (const std::string& leftover : leftovers) {
        // A leftover folder is named, not what it holds.
        const std::size_t folder = leftover.find("/__MACOSX/");
        const std::string named =
            folder == std::string::npos ? leftover : leftover.substr(0, folder + 9);
        const std::string line =
            "  skipped " + named + ": left by an operating system, not published\n";
        std::size_t count = 0;
        for (std::size_t at = summary.find(line); at != std::string::npos;
             at = summary.find(line, at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 1u) << line << summary;
    }
    const auto published = Files(dir.path() / "out" / "www");
    const auto clean = Files(dir.path() / "out-clean" / "www");
    EXPECT_EQ(published.size(), clean.size());
    for (const auto& [path, bytes] : clean) {
        const auto it = published.find(path);
        ASSERT_NE(it, published.end()) << path;
        EXPECT_TRUE(it->second == bytes) << path << " differs";
    }
}

}  // namespace
