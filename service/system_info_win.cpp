/*
 * Derives the release name from the system's version numbers and the machine type from the native
 * processor. What cannot be determined comes back as an empty string.
 */
#include <windows.h>

#include <cstdlib>

#include "system_info.h"

namespace {

// GetVersionEx lies to programs without a manifest; the kernel's own call does not.
std::string ReleaseName() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW v{};
    // RtlGetVersion tells from the size which structure it was given, so this is set before the
    // call.
    v.dwOSVersionInfoSize = sizeof(v);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto fn = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                          reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                    : nullptr;
    if (!fn || fn(&v) != 0) {
        return {};
    }
    if (v.dwMajorVersion == 10) {
        // Windows 11 still reports major version 10, so the build decides: 22000 gives "11", 19045
        // gives "10".
        return v.dwBuildNumber >= 22000 ? "11" : "10";
    }
    if (v.dwMajorVersion == 6) {
        switch (v.dwMinorVersion) {
            case 1:
                return "7";
            case 2:
                return "8";
            case 3:
                return "8.1";
            default:
                return "Vista";
        }
    }
    return std::to_string(v.dwMajorVersion);
}

std::string MachineName() {
    SYSTEM_INFO si{};
    // The native query lets a 32-bit build on an x64 system report "AMD64", where GetSystemInfo
    // would describe the emulated x86 processor.
    GetNativeSystemInfo(&si);
    switch (si.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_AMD64:
            return "AMD64";
        case PROCESSOR_ARCHITECTURE_ARM64:
            return "ARM64";
        case PROCESSOR_ARCHITECTURE_INTEL:
            return "x86";
        case PROCESSOR_ARCHITECTURE_ARM:
            return "ARM";
        default:
            return {};
    }
}

}  // namespace

SystemInfo QuerySystemInfo() {
    return {"Windows", ReleaseName(), MachineName()};
}

std::string HomeDirectory() {
    if (const char* profile = std::getenv("USERPROFILE"); profile && *profile) {
        return profile;
    }
    return {};
}
