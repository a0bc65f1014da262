#include <cstdlib>

#include "environment_variable.h"

void SetEnv(const char* name, const std::string& value) {
    _putenv_s(name, value.c_str());
}

// An empty value removes the variable from the C runtime's environment.
void UnsetEnv(const char* name) {
    _putenv_s(name, "");
}
