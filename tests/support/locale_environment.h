// Sets the four locale variables (LC_ALL, LC_CTYPE, LANG, LANGUAGE) for the life of the
// object, leaving unset those not given, and puts back what was there before.
#pragma once

#include <map>
#include <string>

class LocaleEnvironment {
  public:
    explicit LocaleEnvironment(const std::map<std::string, std::string>& values);
    ~LocaleEnvironment();
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

  private:
    std::map<std::string, std::string> m_saved;
};
