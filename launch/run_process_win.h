// The Windows process start with its two system calls replaceable, so that a test can make
// Windows answer as a real machine does where Wine cannot: a program whose manifest asks for
// administrator rights, which CreateProcessW refuses with ERROR_ELEVATION_REQUIRED.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <functional>

#include "run_process.h"

// ERROR_ELEVATION_REQUIRED, which mingw-w64's headers do not define.
constexpr DWORD kErrorElevationRequired = 740;

struct WindowsStartCalls {
    std::function<BOOL(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                       LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION)>
        createProcess = CreateProcessW;
    std::function<BOOL(SHELLEXECUTEINFOW*)> shellExecute = ShellExecuteExW;
};

// RunProcess through `calls`.
ProcessResult RunProcessWith(const WindowsStartCalls& calls, const std::filesystem::path& program,
                             const std::vector<std::string>& args,
                             const std::filesystem::path& workingDir,
                             const std::function<void()>& started, void* promptOwner = nullptr);
