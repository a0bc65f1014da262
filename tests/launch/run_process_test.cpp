/*
 * Runs real programs through RunProcess and checks what they received and what came back. Most of
 * the programs are small shell scripts written into a temporary directory, some through
 * RecordingTool, whose log shows the arguments, directory and standard input as the child saw
 * them. The fixture's work directory serves as the child's working directory and also as a trap:
 * files that turn up there reveal that something ran which should not have.
 */
#include "run_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "recording_tool.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Points our own standard input at a pipe for a while, so that a program that merely inherited
// it would not see the null device.
class StdinFromPipe {
  public:
    // The write end stays open for the object's lifetime, and the old standard input is kept in a
    // duplicate so that the destructor can put it back.
    StdinFromPipe() {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        m_saved = dup(STDIN_FILENO);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        m_writeEnd = fds[1];
    }
    ~StdinFromPipe() {
        dup2(m_saved, STDIN_FILENO);
        close(m_saved);
        close(m_writeEnd);
    }
    StdinFromPipe(const StdinFromPipe&) = delete;
    StdinFromPipe& operator=(const StdinFromPipe&) = delete;

  private:
    int m_saved = -1;
    int m_writeEnd = -1;
};

class ProcessTest : public ::testing::Test {
  protected:
    TempDir dir;
    // Built from dir, so it must be declared after it.
    fs::path work = dir.path() / "work";
    void SetUp() override { fs::create_directories(work); }
};

// Run by a shell, several of these would create files in the work directory, such as "semicolon"
// or "substituted", so it must still be empty afterwards. The empty string and the line break also
// check that arguments are neither dropped nor split.
TEST_F(ProcessTest, ArgumentsArriveLiterallyWithoutAShell) {
    RecordingTool tool(dir.path() / "tool.sh", dir.path() / "log");
    const std::vector<std::string> args = {
        "a;touch semicolon",
        "$(touch substituted)",
        "`touch backticks`",
        "two words",
        "",
        "*",
        "it's \"quoted\"",
        "back\\slash",
        "line\nbreak",
        "> redirected",
        "|| true",
        "-flag",
    };
    const ProcessResult result = RunProcess(tool.script(), args, work);
    ASSERT_TRUE(result.succeeded()) << result.error;
    const auto runs = tool.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, args);
    EXPECT_TRUE(fs::is_empty(work)) << "a shell ran one of the arguments";
}

TEST_F(ProcessTest, RunsInTheGivenDirectoryWithStdinFromTheNullDevice) {
    RecordingTool tool(dir.path() / "tool.sh", dir.path() / "log");
    {
        // The inner scope gives the test its own standard input back before the log is read, even
        // if the assertion returns early.
        StdinFromPipe pipedStdin;
        ASSERT_TRUE(RunProcess(tool.script(), {}, work).succeeded());
    }
    const auto runs = tool.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].args.empty());
    // The script records pwd -P, which resolves symbolic links, so the expected path has to be
    // canonical too.
    EXPECT_EQ(runs[0].workingDir, fs::canonical(work).string());
    EXPECT_EQ(runs[0].stdinTarget, "/dev/null");
}

// A program ended by a signal reports 128 plus the signal number, as shells do: SIGTERM is 15,
// giving 143. It still counts as started.
TEST_F(ProcessTest, ReportsTheExitStatus) {
    const struct {
        const char* body;
        int status;
    } cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -TERM $$", 128 + 15},
    };
    for (const auto& c : cases) {
        const fs::path script = dir.path() / "status.sh";
        WriteFile(script, std::string("#!/bin/sh\n") + c.body + "\n");
        fs::permissions(script, fs::perms::owner_all);
        const ProcessResult result = RunProcess(script, {}, work);
        EXPECT_TRUE(result.started) << c.body << ": " << result.error;
        EXPECT_EQ(result.exitStatus, c.status) << c.body;
    }
}

TEST_F(ProcessTest, LooksUpABareNameOnTheSearchPath) {
    const ProcessResult result = RunProcess("sh", {"-c", "exit 7"}, work);
    EXPECT_TRUE(result.started) << result.error;
    EXPECT_EQ(result.exitStatus, 7);
}

TEST_F(ProcessTest, OutputGoesToTheNullDevice) {
    const fs::path script = dir.path() / "where.sh";
    // Inside $(...) the standard output is the substitution's own pipe, so the script looks at
    // descriptor 1 of $$, which remains the main shell's process id there. The answer goes to a
    // file named by the first argument, since the output itself is discarded.
    WriteFile(script, "#!/bin/sh\nout=$(readlink /proc/$$/fd/1)\necho \"$out\" > \"$1\"\n");
    fs::permissions(script, fs::perms::owner_all);
    ASSERT_TRUE(RunProcess(script, {(dir.path() / "target").string()}, work).succeeded());
    EXPECT_EQ(ReadFile(dir.path() / "target"), "/dev/null\n");
}

// An empty or relative search path entry must not find a program planted in the working
// directory, which is the install directory that archives unpack into.
TEST_F(ProcessTest, SearchPathIgnoresEntriesRelativeToTheWorkingDirectory) {
    // The decoy would leave planted-ran behind and end with 0, while the real sh ends with 7, so
    // status and file each tell which one ran.
    const fs::path decoy = work / "sh";
    WriteFile(decoy, "#!/bin/sh\ntouch planted-ran\n");
    fs::permissions(decoy, fs::perms::owner_all);
    // The search path belongs to the whole test process, so it is put back after the loop for
    // later tests.
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (const char* path : {":/usr/bin:/bin", ".:/usr/bin:/bin"}) {
        setenv("PATH", path, 1);
        const ProcessResult result = RunProcess("sh", {"-c", "exit 7"}, work);
        EXPECT_EQ(result.exitStatus, 7) << path << ": " << result.error;
        EXPECT_FALSE(fs::exists(work / "planted-ran")) << path;
    }
    setenv("PATH", saved.c_str(), 1);
}

TEST_F(ProcessTest, ReportsAProgramThatCannotStart) {
    const fs::path notExecutable = dir.path() / "plain.txt";
    WriteFile(notExecutable, "#!/bin/sh\nexit 0\n");
    // Readable and a valid script, but without the execute bit, so only the missing permission can
    // stop it.
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    const struct {
        const char* what;
        fs::path program;
        fs::path workingDir;
    } cases[] = {
        {"missing program", dir.path() / "missing", work},
        {"missing bare name", "no-such-program-anywhere", work},
        {"not executable", notExecutable, work},
        {"missing working directory", "/bin/sh", dir.path() / "gone"},
    };
    for (const auto& c : cases) {
        const ProcessResult result = RunProcess(c.program, {}, c.workingDir);
        EXPECT_FALSE(result.started) << c.what;
        EXPECT_FALSE(result.succeeded()) << c.what;
        // The message has to name the program in each case, including the last, where the program
        // exists and the working directory is what is missing.
        EXPECT_NE(result.error.find(c.program.string()), std::string::npos) << result.error;
    }
}

}  // namespace
