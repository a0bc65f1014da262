#include <windows.h>

#include <objbase.h>

#include <memory>

#include "run_process_win.h"
#include "utf16_win.h"

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Quotes one argument so that the C runtime's command-line parser gives it back unchanged:
// backslashes are literal except before a quote, where they and the quote are escaped.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) {
        line += L' ';
    }
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

ProcessResult StartFailure(const std::string& what, DWORD error = GetLastError()) {
    ProcessResult result;
    result.error = what + ": Windows error " + std::to_string(error);
    return result;
}

// The shell may hand the start to extensions that are COM objects, so the thread that asks it
// needs COM, as ShellExecuteExW's documentation says.
class ComForThisThread {
  public:
    ComForThisThread()
        : m_initialized(SUCCEEDED(
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComForThisThread() {
        if (m_initialized) {
            CoUninitialize();
        }
    }
    ComForThisThread(const ComForThisThread&) = delete;
    ComForThisThread& operator=(const ComForThisThread&) = delete;

  private:
    bool m_initialized;
};

// CreateProcessW cannot raise a program to administrator rights; the shell can, after the
// user's consent. The class "exefile" makes the shell run the file itself as a program,
// whatever its name, so no other handler and no command interpreter comes between. The call
// returns once the user has answered the consent prompt, which the window owns so that it
// opens in front of it.
ProcessResult StartElevated(const WindowsStartCalls& calls, const std::filesystem::path& program,
                            const std::wstring& parameters, const std::filesystem::path& workingDir,
                            HWND owner, Handle& process) {
    const ComForThisThread com;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = owner;
    info.fMask =
        SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_CLASSNAME;
    info.lpVerb = L"runas";
    info.lpClass = L"exefile";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.lpDirectory = workingDir.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!calls.shellExecute(&info)) {
        return StartFailure("cannot start " + program.u8string() + " with administrator rights");
    }
    process.reset(info.hProcess);
    ProcessResult result;
    result.started = true;
    return result;
}

}  // namespace

ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDir,
                         const std::function<void()>& started, void* promptOwner, std::intptr_t) {
    return RunProcessWith(WindowsStartCalls{}, program, args, workingDir, started, promptOwner);
}

ProcessResult RunProcessWith(const WindowsStartCalls& calls, const std::filesystem::path& program,
                             const std::vector<std::string>& args,
                             const std::filesystem::path& workingDir,
                             const std::function<void()>& started, void* promptOwner) {
    std::wstring parameters;
    for (const auto& arg : args) {
        AppendQuoted(parameters, WideFromUtf8(arg));
    }
    std::wstring commandLine;
    AppendQuoted(commandLine, program.native());
    if (!parameters.empty()) {
        commandLine += L' ' + parameters;
    }

    // No handle is inherited and none is set: a console program gets a console of its own, its
    // standard handles on that console's buffers, instead of handles it cannot write to.
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);

    // With an application name Windows neither searches nor splits the command line to find
    // the program; a bare name is searched for as the other systems do.
    const bool search = !program.has_parent_path();
    PROCESS_INFORMATION info{};
    Handle process;
    ProcessResult result;
    if (calls.createProcess(search ? nullptr : program.c_str(), commandLine.data(), nullptr,
                            nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, workingDir.c_str(),
                            &startup, &info)) {
        process.reset(info.hProcess);
        CloseHandle(info.hThread);
        result.started = true;
    } else if (const DWORD error = GetLastError(); error == kErrorElevationRequired && !search) {
        result = StartElevated(calls, program, parameters, workingDir,
                               static_cast<HWND>(promptOwner), process);
    } else {
        return StartFailure("cannot start " + program.u8string(), error);
    }
    if (!result.started) {
        return result;
    }
    if (started) {
        started();
    }

    DWORD code = 0;
    if (!process || WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.get(), &code)) {
        result.error = "cannot wait for " + program.u8string();
        return result;
    }
    result.exitStatus = static_cast<int>(code);
    return result;
}
