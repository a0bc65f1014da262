// The packages as users get them: made by CPack, each unpacked into a folder of its own
// (nothing is installed on this machine). The updater's program started from there, far from
// the source tree, must open the window with its pictures; the publishing command comes in a
// package of its own that needs none of the window's libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "page_reader.h"
#include "temp_dir.h"
#include "updater_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int RunToEnd(const fs::path& program, const std::vector<std::string>& args, const fs::path& dir,
             const fs::path& log) {
    ChildProcess::Options o;
    o.program = program;
    o.args = args;
    o.env = {InheritedVariable("PATH").value_or("PATH=/usr/bin:/bin")};
    o.workingDir = dir;
    o.stdoutFile = log;
    o.stderrFile = log.string() + ".err";
    ChildProcess child(o);
    return child.WaitForExit(300s).value_or(-1);
}

// The Debian packages CPack makes of this build, in `out`: the updater's and the publishing
// command's.
std::map<std::string, fs::path> MakePackages(const fs::path& dir) {
    const fs::path out = dir / "package";
    const int status =
        RunToEnd(E2E_CPACK, {"-G", "DEB", "-B", out.string()}, E2E_BUILD_DIR, dir / "cpack.log");
    if (status != 0) {
        throw std::runtime_error("cpack failed: " + ReadFile(dir / "cpack.log"));
    }
    std::map<std::string, fs::path> debs;
    for (const auto& entry : fs::directory_iterator(out)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".deb") {
            debs[name.substr(0, name.find('_'))] = entry.path();
        }
    }
    return debs;
}

std::string Field(const fs::path& deb, const std::string& field, const fs::path& dir) {
    const fs::path log = dir / ("dpkg-deb-" + field + ".txt");
    RunToEnd("/usr/bin/dpkg-deb", {"-f", deb.string(), field}, dir, log);
    return ReadFile(log);
}

TEST(Package, UnpackedProgramOpensTheWindowWithItsPictures) {
    const TempDir dir;
    const auto debs = MakePackages(dir.path());
    ASSERT_EQ(debs.count("coordinator-updater"), 1u) << "no coordinator-updater .deb";
    const fs::path deb = debs.at("coordinator-updater");
    std::cout << "package " << deb.filename() << ": " << fs::file_size(deb) << " bytes\n";

    const fs::path root = dir.path() / "root";
    ASSERT_EQ(RunToEnd("/usr/bin/dpkg-deb", {"-x", deb.string(), root.string()}, dir.path(),
                       dir.path() / "dpkg-deb.log"),
              0);
    const fs::path program = root / "usr" / "bin" / "coordinator-updater";
    ASSERT_TRUE(fs::exists(program));

    // No img folder beside it: the pictures can only come from the package's own folder.
    SessionPaths paths;
    paths.updater = program;
    const PrivateXServer x(dir.path() / "xvfb.log");
    UpdaterSession session(paths, x.display(), dir.path() / "home", dir.path() / "run",
                           fs::current_path() / "e2e-pictures" / "package");
    try {
        session.WaitForWindow(30s);
        session.WaitForPage(1, {}, 30s);
    } catch (const SessionError& e) {
        FAIL() << e.what();
    }

    const std::optional<Image> picture = session.Capture();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(ShowsBackgroundPicture(*picture)) << "the background picture is not drawn";
    const std::string output = session.Output();
    EXPECT_EQ(output.find("can't open"), std::string::npos) << output;
    EXPECT_TRUE(fs::is_directory(dir.path() / "home" / "Teval" / "nV420Updater"));
    EXPECT_FALSE(fs::exists(root / "usr" / "bin" / "coordinator-publish"));
}

// A maker's build server installs the publishing command alone, without the window's libraries.
TEST(Package, PublishingCommandComesAloneWithoutTheWindowsLibraries) {
    const TempDir dir;
    const auto debs = MakePackages(dir.path());
    ASSERT_EQ(debs.count("coordinator-publish"), 1u) << "no coordinator-publish .deb";
    const fs::path deb = debs.at("coordinator-publish");
    const std::string depends = Field(deb, "Depends", dir.path());
    EXPECT_EQ(depends.find("wx"), std::string::npos) << depends;
    EXPECT_NE(depends.find("unzip"), std::string::npos) << depends;

    const fs::path root = dir.path() / "root";
    ASSERT_EQ(RunToEnd("/usr/bin/dpkg-deb", {"-x", deb.string(), root.string()}, dir.path(),
                       dir.path() / "dpkg-deb.log"),
              0);
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) {
            files.push_back(fs::relative(entry.path(), root).string());
        }
    }
    EXPECT_EQ(files, std::vector<std::string>{"usr/bin/coordinator-publish"});
    // It runs from there: an empty folder is no release, and it says so.
    fs::create_directories(dir.path() / "empty");
    EXPECT_EQ(RunToEnd(root / "usr" / "bin" / "coordinator-publish",
                       {(dir.path() / "empty").string(), (dir.path() / "out").string()}, dir.path(),
                       dir.path() / "publish.log"),
              1);
    EXPECT_NE(ReadFile(dir.path() / "publish.log.err").find("publish.json: "), std::string::npos);
}

}  // namespace
