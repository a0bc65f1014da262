// A DLL that only tells the process it came in: the OpenSSL tests name it as a provider module
// and check that OpenSSL never loads it.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        SetEnvironmentVariableW(L"PLANTED_MODULE_LOADED", L"1");
    }
    return TRUE;
}
