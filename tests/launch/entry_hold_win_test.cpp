// The update tool's file held from the signature check until it has started, under Wine, whose
// server keeps share modes as Windows does: nothing can write, replace, rename or remove it
// meanwhile, while reading it and starting it still work.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "entry_hold.h"
#include "launcher.h"
#include "run_process.h"
#include "run_process_win.h"
#include "temp_dir.h"
#include "time_scale.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kProbe = fs::u8path(START_PROBE_EXE);

struct Attempt {
    const char* name;
    std::function<bool(const fs::path&)> succeeds;
    bool allowedWhileHeld;
};

bool Opens(const fs::path& file, DWORD access) {
    HANDLE h =
        CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(h);
    return true;
}

// Each tried on its own copy, so that one that succeeds does not change what the next meets.
const Attempt kAttempts[] = {
    {"OpenForWriting", [](const fs::path& f) { return Opens(f, GENERIC_WRITE); }, false},
    {"OpenForDeleting", [](const fs::path& f) { return Opens(f, DELETE); }, false},
    {"Delete", [](const fs::path& f) { return DeleteFileW(f.c_str()) != 0; }, false},
    {"Rename",
     [](const fs::path& f) {
         return MoveFileExW(f.c_str(), (f.native() + L".other").c_str(), 0) != 0;
     },
     false},
    {"ReplaceByAnotherFile",
     [](const fs::path& f) {
         const fs::path other = f.parent_path() / "other.exe";
         fs::copy_file(kProbe, other, fs::copy_options::overwrite_existing);
         return MoveFileExW(other.c_str(), f.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
     },
     false},
    {"OpenForReading", [](const fs::path& f) { return Opens(f, GENERIC_READ); }, true},
    {"Start",
     [](const fs::path& f) {
         return RunProcess(f, {"--rename-once"}, f.parent_path()).succeeded();
     },
     true},
};

void PrintTo(const Attempt& a, std::ostream* os) {
    *os << a.name;
}

class EntryHoldWin : public ::testing::TestWithParam<Attempt> {
  protected:
    TempDir m_dir;
    const fs::path m_tool = m_dir.path() / fs::u8path(u8"Narz\u0119dzieUpgrade1.0.exe");
    void SetUp() override { fs::copy_file(kProbe, m_tool); }
};

TEST_P(EntryHoldWin, WhileHeldOnlyReadingAndStartingSucceedAndAfterwardsAllDo) {
    const Attempt& a = GetParam();
    {
        const std::shared_ptr<EntryHold> hold = EntryHold::Take(m_tool);
        ASSERT_TRUE(hold);
        EXPECT_EQ(a.succeeds(m_tool), a.allowedWhileHeld);
        hold->release();
        if (!a.allowedWhileHeld) {
            EXPECT_TRUE(a.succeeds(m_tool)) << "let go, the file is anybody's again";
        }
    }
    if (!a.allowedWhileHeld) {
        fs::remove_all(m_dir.path());
        fs::create_directories(m_dir.path());
        fs::copy_file(kProbe, m_tool);
        {
            const std::shared_ptr<EntryHold> hold = EntryHold::Take(m_tool);
            ASSERT_TRUE(hold);
        }
        EXPECT_TRUE(a.succeeds(m_tool)) << "a hold that ends lets go too";
    }
}

INSTANTIATE_TEST_SUITE_P(Attempts, EntryHoldWin, ::testing::ValuesIn(kAttempts),
                         [](const ::testing::TestParamInfo<Attempt>& info) {
                             return std::string(info.param.name);
                         });

TEST(EntryHoldWinTake, NothingIsHeldThatIsMissingOrOpenForWritingElsewhere) {
    const TempDir dir;
    EXPECT_FALSE(EntryHold::Take(dir.path() / "missing.exe"));

    const fs::path tool = dir.path() / "ToolUpgrade1.0.exe";
    fs::copy_file(kProbe, tool);
    HANDLE writer = CreateFileW(tool.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(EntryHold::Take(tool)) << "a writer already at work would go unnoticed";
    CloseHandle(writer);
    EXPECT_TRUE(EntryHold::Take(tool));
}

// The launcher as the window starts it: while the signature is checked the file cannot be
// written, and once the tool runs it can rename its own file (a tool that updates itself).
TEST(LauncherWin, HoldsTheToolFromTheCheckUntilItRuns) {
    const TempDir dir;
    const fs::path installDir = dir.path() / "Teval" / "nV420Updater";
    fs::create_directories(installDir);
    const fs::path tool = installDir / "CoordinatorUpgrade1.0.exe";
    fs::copy_file(kProbe, tool);

    bool writableDuringCheck = true;
    auto setup = CloseWindowWorker::Defaults(installDir, "Windows", [] {});
    setup.sleep = [](std::chrono::milliseconds) {};
    setup.verifySignature = [&](const fs::path& entry, const EntryHold&) {
        writableDuringCheck = Opens(entry, GENERIC_WRITE) || Opens(entry, DELETE);
        return true;
    };
    CloseWindowWorker(setup).run();
    EXPECT_FALSE(writableDuringCheck);

    const fs::path record = installDir / "start-probe.txt";
    const auto deadline = std::chrono::steady_clock::now() + Scaled(60s);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(fs::exists(record)) << "the tool did not run";
    EXPECT_NE(ReadFile(record).find("own file renamable: yes\n"), std::string::npos)
        << ReadFile(record);
}

// The start of a tool that needs administrator rights, as on a machine with consent prompts:
// CreateProcessW refuses, and the shell's start returns only once the user has answered, here
// after 8 s, longer than the pause before the window closes. The program must live until then,
// so the window closes only after the tool started, and the prompt is the window's.
TEST(LauncherWin, ASlowConsentIsWaitedForBeforeThePauseAndTheToolStarts) {
    const TempDir dir;
    const fs::path installDir = dir.path() / "Teval" / "nV420Updater";
    fs::create_directories(installDir);
    fs::copy_file(kProbe, installDir / "CoordinatorUpgrade1.0.exe");

    std::mutex mutex;
    std::vector<std::string> steps;
    const auto step = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        steps.push_back(what);
    };
    void* const window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x4242));
    HWND promptOwner = nullptr;
    auto setup = CloseWindowWorker::Defaults(installDir, "Windows", [&] { step("close"); });
    setup.promptOwner = window;
    setup.verifySignature = [](const fs::path&, const EntryHold&) { return true; };
    setup.sleep = [&](std::chrono::milliseconds pause) {
        step("pause " + std::to_string(pause.count()) + " ms");
    };
    setup.startLaunchCommand = [&](OpenWindowWorker::Setup command) {
        command.runProgram = [&](const fs::path& program, const fs::path& workingDir, void* owner,
                                 const std::function<void()>& started) {
            WindowsStartCalls calls;
            calls.createProcess = [](LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                                     BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                                     LPPROCESS_INFORMATION) -> BOOL {
                SetLastError(kErrorElevationRequired);
                return FALSE;
            };
            calls.shellExecute = [&](SHELLEXECUTEINFOW* info) -> BOOL {
                promptOwner = info->hwnd;
                std::this_thread::sleep_for(8s);
                step("consent given");
                // Wine has no such window; the real shell starts the tool without an owner.
                info->hwnd = nullptr;
                return ShellExecuteExW(info);
            };
            return RunProcessWith(calls, program, {}, workingDir, started, owner);
        };
        return OpenWindowWorker::Start(std::move(command));
    };
    CloseWindowWorker(setup).run();

    EXPECT_EQ(promptOwner, static_cast<HWND>(window));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(steps, (std::vector<std::string>{"consent given", "pause 5000 ms", "close"}));
    }
    const fs::path record = installDir / "start-probe.txt";
    const auto deadline = std::chrono::steady_clock::now() + Scaled(60s);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(fs::exists(record)) << "the tool did not run";
}

}  // namespace
