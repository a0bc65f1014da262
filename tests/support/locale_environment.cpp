/*
 * The constructor saves each locale variable and then sets or unsets it; the destructor runs the
 * same step with the saved values. Objects that overlap must therefore end in reverse order of
 * creation.
 */
#include "locale_environment.h"

#include <cstdlib>

#include "environment_variable.h"

namespace {

const char* const kLocaleVariables[] = {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE"};

void SetOrUnset(const char* name, const std::map<std::string, std::string>& values) {
    const auto it = values.find(name);
    if (it == values.end()) {
        UnsetEnv(name);
    } else {
        SetEnv(name, it->second);
    }
}

}  // namespace

LocaleEnvironment::LocaleEnvironment(const std::map<std::string, std::string>& values) {
    for (const char* name : kLocaleVariables) {
        if (const char* old = std::getenv(name)) {
            // Saved before the change below. A variable that was unset gets no entry, so the
            // destructor unsets it again; an empty one is saved as empty.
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
