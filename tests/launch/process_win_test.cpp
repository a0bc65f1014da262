// The Windows process start as the update tool meets it: a console of its own with working
// standard handles, and the shell's start with administrator rights when CreateProcessW refuses
// a program that needs them. Wine has no UAC, so that refusal is made here, in front of the
// real CreateProcessW, and the shell's start that follows is Wine's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "run_process_win.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kProbe = fs::u8path(START_PROBE_EXE);

class ProcessWin : public ::testing::Test {
  protected:
    TempDir m_dir;
    // Names that are not ASCII and hold spaces, as an install directory's may.
    const fs::path m_work = m_dir.path() / fs::u8path(u8"Katalog roboczy \u017c");
    const fs::path m_program = m_dir.path() / fs::u8path(u8"Narz\u0119dzie Upgrade.exe");

    void SetUp() override {
        fs::create_directories(m_work);
        fs::copy_file(kProbe, m_program);
    }

    std::string record() const {
        const fs::path file = m_work / "start-probe.txt";
        return fs::exists(file) ? ReadFile(file) : std::string();
    }

    std::string expectedRecord(const std::vector<std::string>& args) const {
        std::string expected = "directory: " + m_work.u8string() + "\n";
        for (const auto& arg : args) {
            expected += "argument: " + arg + "\n";
        }
        return expected +
               "stdin console: yes\nstdout writable: yes\nstderr writable: yes\n"
               "own file renamable: yes\n";
    }
};

const std::vector<std::string> kArgs = {"plain", "two words", u8"\u0142\u00f3d\u017a",
                                        "quote \" inside", "trailing\\"};

TEST_F(ProcessWin, AConsoleProgramGetsAConsoleOfItsOwnThatItCanUse) {
    bool startedCalled = false;
    const ProcessResult result =
        RunProcess(m_program, kArgs, m_work, [&] { startedCalled = true; });
    EXPECT_TRUE(result.succeeded()) << result.error;
    EXPECT_TRUE(startedCalled);
    EXPECT_EQ(record(), expectedRecord(kArgs));
}

// What the shell was asked, and whether it was asked at all.
struct ShellCall {
    bool made = false;
    std::wstring verb, file, parameters, directory, className;
    ULONG mask = 0;
    HWND owner = nullptr;
};

struct RefusalCase {
    const char* name;
    DWORD createProcessError;  // what the refused CreateProcessW leaves in GetLastError
    DWORD shellError;          // 0: the real shell starts the program; else it fails so
    bool started;
};

const RefusalCase kRefusals[] = {
    {"NeedsAdministratorRights", kErrorElevationRequired, 0, true},
    {"NeedsAdministratorRightsAndTheUserDeclines", kErrorElevationRequired, ERROR_CANCELLED, false},
    {"AccessDenied", ERROR_ACCESS_DENIED, 0, false},
    {"NotAProgram", ERROR_BAD_EXE_FORMAT, 0, false},
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class ProcessWinRefused : public ProcessWin, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ProcessWinRefused, OnlyARefusalForWantOfRightsGoesToTheShellWithTheSameProgram) {
    const RefusalCase& c = GetParam();
    ShellCall shell;
    WindowsStartCalls calls;
    calls.createProcess = [&](LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                              DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                              LPPROCESS_INFORMATION) -> BOOL {
        SetLastError(c.createProcessError);
        return FALSE;
    };
    calls.shellExecute = [&](SHELLEXECUTEINFOW* info) -> BOOL {
        shell.made = true;
        shell.verb = info->lpVerb ? info->lpVerb : L"";
        shell.file = info->lpFile ? info->lpFile : L"";
        shell.parameters = info->lpParameters ? info->lpParameters : L"";
        shell.directory = info->lpDirectory ? info->lpDirectory : L"";
        shell.className = info->lpClass ? info->lpClass : L"";
        shell.mask = info->fMask;
        shell.owner = info->hwnd;
        if (c.shellError != 0) {
            SetLastError(c.shellError);
            return FALSE;
        }
        // The window given is the test's own invention.
        info->hwnd = nullptr;
        return ShellExecuteExW(info);
    };

    bool startedCalled = false;
    HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x4242));
    const ProcessResult result = RunProcessWith(
        calls, m_program, kArgs, m_work, [&] { startedCalled = true; }, window);

    EXPECT_EQ(result.started, c.started) << result.error;
    EXPECT_EQ(startedCalled, c.started);
    EXPECT_EQ(result.succeeded(), c.started) << result.error;
    EXPECT_EQ(shell.made, c.createProcessError == kErrorElevationRequired);
    if (shell.made) {
        // The same file, as a program whatever its name, in the same folder, with the same
        // arguments, with no interpreter between.
        EXPECT_EQ(shell.verb, L"runas");
        EXPECT_EQ(shell.file, m_program.native());
        EXPECT_EQ(shell.directory, m_work.native());
        EXPECT_EQ(shell.className, L"exefile");
        EXPECT_TRUE(shell.mask & SEE_MASK_CLASSNAME);
        EXPECT_TRUE(shell.mask & SEE_MASK_NOCLOSEPROCESS) << "the start is waited for";
        EXPECT_EQ(shell.owner, window) << "the consent prompt opens in front of the window";
        EXPECT_EQ(shell.parameters,
                  L"plain \"two words\" \u0142\u00f3d\u017a \"quote \\\" inside\" trailing\\");
    }
    if (c.started) {
        // The shell's start leaves the console's handles alone too.
        EXPECT_EQ(record(), expectedRecord(kArgs));
    } else {
        EXPECT_EQ(record(), "");
        EXPECT_NE(
            result.error.find(std::to_string(c.shellError ? c.shellError : c.createProcessError)),
            std::string::npos)
            << result.error;
    }
}

INSTANTIATE_TEST_SUITE_P(Refusals, ProcessWinRefused, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
