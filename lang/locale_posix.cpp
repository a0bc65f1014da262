#include <cstdlib>

#include "user_locale.h"

const LocaleNaming kUserLocaleNaming = LocaleNaming::Posix;

std::string UserLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) {
            continue;
        }
        std::string name = value;
        // LANGUAGE lists preferences separated by colons; only the first one counts.
        if (std::string(variable) == "LANGUAGE") {
            name = name.substr(0, name.find(':'));
        }
        return name;
    }
    return {};
}
