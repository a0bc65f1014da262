/*
 * Checks how a command setting becomes a process: split into words, run with one more argument in
 * a given directory, and used as a signature check whose exit status is the verdict. A
 * RecordingTool script takes the place of the command, and the tests read its recorded runs back
 * to compare arguments and working directory. The last test uses the build's own setting instead.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "codesign.h"
#include "codesign_posix.h"
#include "recording_tool.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A run of spaces and tabs counts as one separator, so a blank setting gives no words. Quotes,
// semicolons and $() are plain characters: check "quoted words" becomes three words with the
// quotes still in them.
TEST(SplitCommandLine, SplitsAtBlanksOnly) {
    const struct {
        std::string setting;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {" \t ", {}},
        {"open", {"open"}},
        {"/usr/bin/codesign --verify --deep --strict",
         {"/usr/bin/codesign", "--verify", "--deep", "--strict"}},
        {"  a \t b  ", {"a", "b"}},
        {"check \"quoted words\"", {"check", "\"quoted", "words\""}},
        {"x;y $(z)", {"x;y", "$(z)"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCommandLine(c.setting), c.words) << c.setting;
    }
}

class RunCommandWithTest : public ::testing::Test {
  protected:
    TempDir dir;
    // Built from dir, so it has to be declared after it.
    fs::path work = dir.path() / "work";
    void SetUp() override { fs::create_directories(work); }
};

TEST_F(RunCommandWithTest, AppendsTheArgumentLastAndRunsInTheDirectory) {
    RecordingTool tool(dir.path() / "check.sh", dir.path() / "log");
    // The blank, the semicolon and $(x) reach the tool in one argument only if the entry is added
    // after the splitting and no shell reads it.
    const std::string entry = (work / "Tool Upgrade;$(x).app").string();
    const ProcessResult result =
        RunCommandWith(tool.script().string() + " --verify  --deep", entry, work);
    ASSERT_TRUE(result.succeeded()) << result.error;
    const auto runs = tool.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"--verify", "--deep", entry}));
    EXPECT_EQ(runs[0].workingDir, fs::canonical(work).string());
}

// Only 0 counts as success; 1 and 2 fail alike.
TEST_F(RunCommandWithTest, TheExitStatusDecides) {
    for (int status : {0, 1, 2}) {
        RecordingTool tool(dir.path() / "check.sh", dir.path() / "log", status);
        EXPECT_EQ(RunCommandWith(tool.script().string(), "entry", work).succeeded(), status == 0)
            << status;
    }
}

// With no words there is no program, and the appended "entry" must not be taken for one.
TEST_F(RunCommandWithTest, AnEmptySettingStartsNothing) {
    for (const char* setting : {"", "   "}) {
        const ProcessResult result = RunCommandWith(setting, "entry", work);
        EXPECT_FALSE(result.started) << '"' << setting << '"';
        EXPECT_FALSE(result.succeeded());
    }
}

// codesign takes a requirement's text after "-R=": without it any valid signature, an ad-hoc one
// among them, would pass.
TEST_F(RunCommandWithTest, TheSignatureCheckIsToldTheTeamsRequirementBeforeTheEntry) {
    RecordingTool tool(dir.path() / "check.sh", dir.path() / "log");
    const fs::path entry = work / "Tool Upgrade.app";
    ASSERT_TRUE(VerifyCodeSignatureWith(tool.script().string() + " --verify --strict", "AB12CD34EF",
                                        entry));
    const auto runs = tool.runs();
    ASSERT_EQ(runs.size(), 1u);
    // The requirement stays one argument despite its blanks.
    EXPECT_EQ(runs[0].args,
              (std::vector<std::string>{
                  "--verify", "--strict",
                  "-R=anchor apple generic and certificate leaf[subject.OU] = \"AB12CD34EF\"",
                  entry.string()}));
    // No directory was passed, so the one expected is the entry's parent.
    EXPECT_EQ(runs[0].workingDir, fs::canonical(work).string());

    EXPECT_FALSE(VerifyCodeSignatureWith(tool.script().string(), "", entry))
        << "without a team any signature would do";
    // The count has not moved: an empty team is refused before the tool is started.
    EXPECT_EQ(tool.runs().size(), 1u);

    // A build made to accept unsigned releases, without a team: the signature alone decides.
    ASSERT_TRUE(VerifyCodeSignatureWith(tool.script().string(), "", entry, true));
    ASSERT_EQ(tool.runs().size(), 2u);
    EXPECT_EQ(tool.runs()[1].args, (std::vector<std::string>{entry.string()}));
}

TEST(VerifyCodeSignature, ThisBuildsSettingDecides) {
    TempDir dir;
    const fs::path entry = dir.path() / "ToolUpgrade100.app";
    // The hold taken below is dereferenced at once, so the entry has to exist by then.
    fs::create_directories(entry);
    if (std::string(build_settings::kCodesignVerifyCommand).empty()) {
        EXPECT_FALSE(VerifyCodeSignature(entry, *EntryHold::Take(entry)))
            << "a build without a check must reject";
    } else {
        GTEST_SKIP() << "this build verifies with " << build_settings::kCodesignVerifyCommand;
    }
}

}  // namespace
