// The main window at start-up: title, size limits, style, centring, the install directory,
// a failed reading of the installed versions, and where the resources are looked for.
#include <wx/display.h>

#include "gui_fixture.h"
#include "page1.h"
#include "resource_dir.h"

namespace fs = std::filesystem;

namespace {

class MainWindowTest : public GuiTest {};

TEST_F(MainWindowTest, TitleCarriesTheInstalledToolVersion) {
    struct {
        const char* entry;         // created in the install directory before start-up; "" for none
        const char* title;         // elsewhere
        const char* windowsTitle;  // the tool is an ".exe" there
    } const cases[] = {
        {"", "TEVAL EU Coordinator Update Tool", "TEVAL EU Coordinator Update Tool"},
        {"DemoUpgrade-1.2.app", "TEVAL EU Coordinator Update Tool v1.2",
         "TEVAL EU Coordinator Update Tool"},
        {"DemoUpgrade-1.2.exe", "TEVAL EU Coordinator Update Tool",
         "TEVAL EU Coordinator Update Tool v1.2"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty directory; otherwise the third would still find the
        // ".app" entry of the second.
        fs::remove_all(InstallDir());
        fs::create_directories(InstallDir());
        if (*c.entry) {
            // The entry is an empty directory even when it is called ".exe", so the version in the
            // title can come only from the name. "DemoUpgrade-1.2.app" gives "v1.2" outside
            // Windows and no suffix on Windows; the ".exe" entry does the reverse.
            fs::create_directory(InstallDir() / c.entry);
        }
        OpenFrame();
        EXPECT_EQ(frame->GetTitle(), BuiltForWindows() ? c.windowsTitle : c.title) << c.entry;
        frame->Destroy();
        // Waits for the deletion, so that the next round does not open a second window beside this
        // one.
        ASSERT_TRUE(WaitFor([this] { return !FrameExists(); }));
    }
}

TEST_F(MainWindowTest, CannotBeResizedAndHasNoMinimiseOrMaximiseBox) {
    OpenFrame();
    // Equal lower and upper limits leave 615 by 460 as the only client size allowed.
    EXPECT_EQ(frame->GetMinClientSize(), wxSize(615, 460));
    EXPECT_EQ(frame->GetMaxClientSize(), wxSize(615, 460));
    const long style = frame->GetWindowStyleFlag();
    EXPECT_FALSE(style & wxMINIMIZE_BOX);
    EXPECT_FALSE(style & wxMAXIMIZE_BOX);
    EXPECT_FALSE(style & wxRESIZE_BORDER);
    EXPECT_TRUE(style & wxCLOSE_BOX);
    EXPECT_TRUE(style & wxCAPTION);
    EXPECT_TRUE(style & wxSYSTEM_MENU);
}

// Title bar and borders come on top of the page: the client area is the page's size, and
// every page covers exactly the client area, in every language.
TEST_F(MainWindowTest, EveryPageFillsTheClientAreaWhole) {
    OpenFrame();
    ASSERT_EQ(frame->GetDPIScaleFactor(), 1.0) << "these sizes are for 96 DPI";
    for (const char* name : {"English", "German"}) {
        // The change builds pages 2 to 7 anew, so each round measures fresh pages and not the ones
        // the window opened with.
        frame->ChangeLangUI(name);
        for (int page = 1; page <= 7; ++page) {
            // ShowStill stops the timers and avoids page 4's download, so events can run on every
            // page without the window moving on by itself.
            ShowStill(frame, page);
            EXPECT_EQ(frame->GetClientSize(), wxSize(615, 460)) << name << ", page " << page;
            // The rectangle is relative to the frame's client area, so its origin has to be (0,
            // 0).
            EXPECT_EQ(Pages(frame)[page - 1]->GetRect(), wxRect(0, 0, 615, 460))
                << name << ", page " << page;
        }
        // The next language change then starts from page 1, as it does when a user makes it.
        frame->ShowPage(1);
    }
}

TEST_F(MainWindowTest, OpensCentredOnTheScreen) {
    OpenFrame();
    const wxRect screen = wxDisplay(frame).GetGeometry();
    const wxRect window = frame->GetScreenRect();
    // Subtracting the screen's origin makes this hold on a display that does not begin at 0. The
    // halves are cut to whole pixels, hence the tolerance of 1: a spare width of 1305 gives 652
    // instead of 652.5.
    EXPECT_NEAR(window.x - screen.x, (screen.width - window.width) / 2, 1);
    EXPECT_NEAR(window.y - screen.y, (screen.height - window.height) / 2, 1);
}

TEST_F(MainWindowTest, FieldsAfterStartUp) {
    OpenFrame();
    EXPECT_EQ(frame->sysstr, BuiltForWindows() ? "Windows" : "Linux");
    // Compared as paths, so that on Windows forward and backward slashes count as equal.
    EXPECT_EQ(fs::path(frame->updateToolPath), InstallDir());
    EXPECT_EQ(fs::path(frame->runpath), ResourceDir());
    // Appending "" ends the path with a separator, so a file name can be added to the string
    // directly.
    EXPECT_EQ(frame->imgpath, (ResourceDir() / "img" / "").u8string());
    EXPECT_TRUE(frame->icon.IsOk());
    // This is the page TRY AGAIN goes back to, and it starts as the version check.
    EXPECT_EQ(frame->networkErrorPage, 2);
    const std::string versionPath = BuiltForWindows() ? "/nv420test/appApi/get/nv420ToolVersion"
                                                      : "/nv420test/appApi/get/nv420ToolMacVersion";
    // The last occurrence has to begin exactly one path length before the end, so the link ends
    // with this path whatever host comes before it.
    EXPECT_EQ(frame->verLink.rfind(versionPath), frame->verLink.size() - versionPath.size());
}

TEST_F(MainWindowTest, CreatesTheInstallDirectoryAtStartUp) {
    // Without this the check below could pass on a directory left from earlier.
    ASSERT_FALSE(fs::exists(InstallDir().parent_path()));
    OpenFrame();
    EXPECT_TRUE(fs::is_directory(InstallDir()));
}

TEST_F(MainWindowTest, OpensEvenWhenTheInstallDirectoryCannotBeCreated) {
    // A plain file in the parent's place makes creating the directory below it fail, on any
    // platform and for any user.
    WriteFile(InstallDir().parent_path(), "a file where the folder should be");
    // Capturing starts before OpenFrame because the versions are read while the window opens.
    testing::internal::CaptureStderr();
    OpenFrame();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(frame->page1->IsShown());
    EXPECT_EQ(frame->GetTitle(), "TEVAL EU Coordinator Update Tool");
    EXPECT_NE(err.find("Reading the installed versions failed"), std::string::npos) << err;
    // One line break means the failure is reported once and nothing else is written to stderr.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(MainWindowTest, CloseBoxEndsTheWindowOnAnyPage) {
    OpenFrame();
    frame->ShowPage(4);
    // A forced close cannot be vetoed, but the frame is deleted only in idle processing, so the
    // test has to wait for it.
    frame->Close(true);
    EXPECT_TRUE(WaitFor([this] { return !FrameExists(); }));
}

// One folder layout and the directory expected for it. The system's name is part of the case, so
// the rules for all three systems are tested on whichever one runs the test.
struct ResourceCase {
    const char* name;
    const char* exe;      // relative to the test folder
    const char* withImg;  // folder given an img/ subfolder; "" for none
    const char* sysstr;
    const char* expected;  // "" for the current directory
};

// Test names stay readable in CTest's listing.
void PrintTo(const ResourceCase& c, std::ostream* out) {
    *out << c.name;
}

class ResourceDirTest : public testing::TestWithParam<ResourceCase> {};

TEST_P(ResourceDirTest, PackagedFolderOnlyWhenItHoldsTheImages) {
    const ResourceCase& c = GetParam();
    TempDir root;
    const fs::path cwd = root.path() / "cwd";
    fs::create_directories(cwd);
    // Only the image folder is created. The executable does not exist, so its path alone has to be
    // enough.
    if (*c.withImg) {
        fs::create_directories(root.path() / c.withImg / "img");
    }
    // An empty expectation stands for the fallback. In "build_tree", img/ lies in build/, one
    // level above the executable's folder; that is not where an installed Linux program keeps it,
    // so the current directory is used.
    const fs::path expected = *c.expected ? root.path() / c.expected : cwd;
    EXPECT_EQ(ResourceDirectory(root.path() / c.exe, cwd, c.sysstr), expected);
}

// Each system has a row where the images are in the packaged place and one where they are not, so
// both the find and the fallback are covered.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResourceDirTest,
    testing::Values(ResourceCase{"bundle", "U.app/Contents/MacOS/u", "U.app/Contents/Resources",
                                 "Darwin", "U.app/Contents/Resources"},
                    ResourceCase{"bundle_without_images", "U.app/Contents/MacOS/u", "", "Darwin",
                                 ""},
                    ResourceCase{"linux_install", "usr/bin/u", "usr/share/coordinator-updater",
                                 "Linux", "usr/share/coordinator-updater"},
                    ResourceCase{"build_tree", "build/app/u", "build", "Linux", ""},
                    ResourceCase{"windows_beside_exe", "prog/u.exe", "prog", "Windows", "prog"},
                    ResourceCase{"windows_without_images", "prog/u.exe", "", "Windows", ""}),
    [](const testing::TestParamInfo<ResourceCase>& info) { return info.param.name; });

}  // namespace
