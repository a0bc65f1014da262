// A directory of our own at the front of PATH, holding a stand-in "unzip", for the install
// stage's tests that need unzip to answer or to behave as they say.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "environment_variable.h"
#include "temp_dir.h"

class StandInUnzip {
  public:
    explicit StandInUnzip(const std::string& script) : m_saved(std::getenv("PATH")) {
        const std::filesystem::path unzip = m_dir.path() / "unzip";
        WriteFile(unzip, "#!/bin/sh\n" + script);
        std::filesystem::permissions(unzip, std::filesystem::perms::owner_all);
        SetEnv("PATH", m_dir.path().string() + ":" + m_saved);
    }
    ~StandInUnzip() { SetEnv("PATH", m_saved); }
    StandInUnzip(const StandInUnzip&) = delete;
    StandInUnzip& operator=(const StandInUnzip&) = delete;

  private:
    TempDir m_dir;
    std::string m_saved;
};
