#include <windows.h>

#include <cstdlib>

#include "process_lifetime.h"

void PrepareProcess() {
    // Also for the libraries that wxWidgets and the system load on demand (the themes, GDI+,
    // the shell's extensions): LoadLibrary with a bare name then searches System32 alone.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void EndProcess(int status) {
    // ExitProcess would run every library's detach routine while a worker may hold a lock
    // inside WinHTTP or crypt32, which can deadlock; TerminateProcess runs none.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status);
}
