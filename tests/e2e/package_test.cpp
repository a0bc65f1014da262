// The package as a user gets it: made by CPack, unpacked into a folder of its own (nothing is
// installed on this machine), and its program started from there, far from the source tree,
// must open the window with its pictures.
#include <gtest/gtest.h>

#include <filesystem>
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

TEST(Package, UnpackedProgramOpensTheWindowWithItsPictures) {
    const TempDir dir;
    const fs::path out = dir.path() / "package";
    ASSERT_EQ(RunToEnd(E2E_CPACK, {"-G", "DEB", "-B", out.string()}, E2E_BUILD_DIR,
                       dir.path() / "cpack.log"),
              0)
        << ReadFile(dir.path() / "cpack.log");
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() == ".deb") {
            deb = entry.path();
        }
    }
    ASSERT_FALSE(deb.empty()) << "no .deb in " << out;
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
}

}  // namespace
