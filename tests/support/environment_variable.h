// Setting and removing the process's environment variables, which POSIX and the Windows C
// runtime do by different calls.
#pragma once

#include <string>

void SetEnv(const char* name, const std::string& value);
void UnsetEnv(const char* name);
