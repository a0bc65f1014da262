/*
 * Joins fixed paths with the values given and checks none of them. DriverQueryIsSendable has to
 * pass for the same SystemInfo before the result of DriverAddress can be requested.
 */
#include "service_addresses.h"

std::string InstallDirectory(const std::string& sysstr, const std::string& home) {
    if (sysstr == "Windows") {
        return "C:\\Teval\\nV420Updater";
    }
    return home + "/Teval/nV420Updater";
}

std::string VersionAddress(const std::string& host, const std::string& sysstr) {
    // Any name other than exactly "Windows" gets the Mac path, "Linux" included.
    const char* path = sysstr == "Windows" ? "/nv420test/appApi/get/nv420ToolVersion"
                                           : "/nv420test/appApi/get/nv420ToolMacVersion";
    return "https://" + host + path;
}

std::string DriverAddress(const std::string& host, const SystemInfo& info) {
    return "https://" + host + "/nv420test/appApi/get/nV420CoordinatorUpdateToolUSBDriver" +
           "?platform_system=" + info.system + "&platform_release=" + info.release +
           "&platform_machine=" + info.machine;
}

bool DriverQueryIsSendable(const SystemInfo& info) {
    for (const std::string* value : {&info.system, &info.release, &info.machine}) {
        for (unsigned char c : *value) {
            // "10 Pro" fails at its space (0x20), while an empty value passes.
            if (c <= 0x20 || c >= 0x7F) {
                return false;
            }
        }
    }
    return true;
}
