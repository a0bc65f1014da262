// What the operating system says about itself and the user: its name, release and machine
// type, and the user's home directory.
#pragma once

#include <string>

struct SystemInfo {
    std::string system;   // "Windows" on Windows, uname's system name elsewhere
    std::string release;  // Windows' short release name, uname's release elsewhere
    std::string machine;  // the processor architecture
};

SystemInfo QuerySystemInfo();

// The user's home directory: HOME, or the password database when HOME is unset.
std::string HomeDirectory();
