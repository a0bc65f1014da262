#include <windows.h>

#include <memory>

#include "run_process.h"

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct AttributeListDeleter {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
        DeleteProcThreadAttributeList(list);
        HeapFree(GetProcessHeap(), 0, list);
    }
};
using AttributeList = std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter>;

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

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

ProcessResult StartFailure(const std::string& what) {
    ProcessResult result;
    result.error = what + ": Windows error " + std::to_string(GetLastError());
    return result;
}

// Only the null device is inherited, so the program gets none of our other handles.
AttributeList InheritOnly(HANDLE* handle) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    auto* raw = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
    if (!raw) {
        return nullptr;
    }
    if (!InitializeProcThreadAttributeList(raw, 1, 0, &size)) {
        HeapFree(GetProcessHeap(), 0, raw);
        return nullptr;
    }
    AttributeList list(raw);
    if (!UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handle,
                                   sizeof(HANDLE), nullptr, nullptr)) {
        return nullptr;
    }
    return list;
}

}  // namespace

ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDir) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) {
        return StartFailure("cannot open the null device");
    }
    Handle nulOwner(nul);
    AttributeList attributes = InheritOnly(&nul);
    if (!attributes) {
        return StartFailure("cannot prepare " + program.u8string());
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nul;
    startup.StartupInfo.hStdOutput = INVALID_HANDLE_VALUE;
    startup.StartupInfo.hStdError = INVALID_HANDLE_VALUE;
    startup.lpAttributeList = attributes.get();

    std::wstring commandLine;
    AppendQuoted(commandLine, program.native());
    for (const auto& arg : args) {
        AppendQuoted(commandLine, Widen(arg));
    }

    // With an application name Windows neither searches nor splits the command line to find
    // the program; a bare name is searched for as the other systems do.
    const bool search = !program.has_parent_path();
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(search ? nullptr : program.c_str(), commandLine.data(), nullptr, nullptr,
                        TRUE, EXTENDED_STARTUPINFO_PRESENT, nullptr, workingDir.c_str(),
                        &startup.StartupInfo, &info)) {
        return StartFailure("cannot start " + program.u8string());
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);

    ProcessResult result;
    result.started = true;
    DWORD code = 0;
    if (WaitForSingleObject(info.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(info.hProcess, &code)) {
        result.error = "cannot wait for " + program.u8string();
        return result;
    }
    result.exitStatus = static_cast<int>(code);
    return result;
}
