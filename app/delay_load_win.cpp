// The system DLLs that the program loads on first use: each comes from the system folder, even
// when the first call comes before main has narrowed the search; one that cannot be loaded ends
// the program with a line that names it, instead of the exception the loader's helper raises,
// which Windows would show as a crash.
#include <windows.h>

#include <delayimp.h>

#include <cstdio>
#include <string>

#include "process_lifetime.h"

namespace {

[[noreturn]] void Fail(const std::string& what, DWORD error) {
    std::printf("%s (error %lu)\n", what.c_str(), static_cast<unsigned long>(error));
    std::fflush(stdout);
    EndProcess(1);
}

FARPROC WINAPI Notified(unsigned notification, PDelayLoadInfo info) {
    if (notification != dliNotePreLoadLibrary) {
        return nullptr;
    }
    const HMODULE module = LoadLibraryExA(info->szDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) {
        Fail(std::string("cannot load the system library ") + info->szDll, GetLastError());
    }
    return reinterpret_cast<FARPROC>(module);
}

FARPROC WINAPI Failed(unsigned notification, PDelayLoadInfo info) {
    if (notification == dliFailGetProc && info->dlp.fImportByName) {
        Fail(std::string("the system library ") + info->szDll + " has no " + info->dlp.szProcName,
             info->dwLastError);
    }
    Fail(std::string("cannot load the system library ") + info->szDll, info->dwLastError);
}

}  // namespace

// The loader's helper reads these; set from constants, they hold before any constructor runs.
PfnDliHook __pfnDliNotifyHook2 = Notified;
PfnDliHook __pfnDliFailureHook2 = Failed;
