/*
 * Asks uname, the environment and the password database; a query that fails yields empty strings.
 */
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>

#include "system_info.h"

SystemInfo QuerySystemInfo() {
    utsname u{};
    if (uname(&u) != 0) {
        return {};
    }
    return {u.sysname, u.release, u.machine};
}

std::string HomeDirectory() {
    // A HOME that is set but empty counts as unset.
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return {};
}
