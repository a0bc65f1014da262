// A console program that the Windows process tests start: it writes "start-probe.txt" into its
// working directory, naming that directory, its arguments, whether each standard handle works
// as a console program expects, and whether its own file could be renamed while it runs (it
// cannot while someone holds the file without delete sharing; it tries for half a minute, for
// a hold that is let go just after the start, or once with the argument "--rename-once"). The
// record is written under another name and
// renamed when complete.
#include <windows.h>

#include <fstream>
#include <string>

namespace {

std::string Utf8(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

bool Writable(DWORD which) {
    const char text[] = "start probe\r\n";
    DWORD written = 0;
    return WriteFile(GetStdHandle(which), text, sizeof(text) - 1, &written, nullptr) &&
           written == sizeof(text) - 1;
}

bool IsConsoleInput() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool OwnFileRenamable(int attempts) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n == MAX_PATH) {
        return false;
    }
    const std::wstring moved = std::wstring(self) + L".moved";
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (MoveFileExW(self, moved.c_str(), 0)) {
            return MoveFileExW(moved.c_str(), self, 0) != 0;
        }
        if (attempt + 1 < attempts) {
            Sleep(20);
        }
    }
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t dir[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, dir);
    if (n == 0 || n >= MAX_PATH) {
        return 2;
    }
    const std::wstring partial = std::wstring(dir) + L"\\start-probe.partial";
    const std::wstring record = std::wstring(dir) + L"\\start-probe.txt";
    std::ofstream out(partial.c_str(), std::ios::binary);
    out << "directory: " << Utf8(dir) << "\n";
    int renameAttempts = 1500;
    for (int i = 1; i < argc; ++i) {
        out << "argument: " << Utf8(argv[i]) << "\n";
        if (std::wstring(argv[i]) == L"--rename-once") {
            renameAttempts = 1;
        }
    }
    out << "stdin console: " << (IsConsoleInput() ? "yes" : "no") << "\n";
    out << "stdout writable: " << (Writable(STD_OUTPUT_HANDLE) ? "yes" : "no") << "\n";
    out << "stderr writable: " << (Writable(STD_ERROR_HANDLE) ? "yes" : "no") << "\n";
    out << "own file renamable: " << (OwnFileRenamable(renameAttempts) ? "yes" : "no") << "\n";
    out.close();
    if (!out || !MoveFileExW(partial.c_str(), record.c_str(), 0)) {
        return 1;
    }
    return 0;
}
