#include "locale_environment.h"

#include <cstdlib>

namespace {

const char* const kLocaleVariables[] = {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE"};

void SetOrUnset(const char* name, const std::map<std::string, std::string>& values) {
    const auto it = values.find(name);
    if (it == values.end()) {
        unsetenv(name);
    } else {
        setenv(name, it->second.c_str(), 1);
    }
}

}  // namespace

LocaleEnvironment::LocaleEnvironment(const std::map<std::string, std::string>& values) {
    for (const char* name : kLocaleVariables) {
        if (const char* old = std::getenv(name)) {
            m_saved[name] = old;
        }
        SetOrUnset(name, values);
    }
}

LocaleEnvironment::~LocaleEnvironment() {
    for (const char* name : kLocaleVariables) {
        SetOrUnset(name, m_saved);
    }
}
