// Running a command given as a build setting: a program and fixed arguments, then one more.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "run_process.h"

// The words of `setting`, split at runs of spaces and tabs. Quotes mean nothing, so a setting
// cannot name a program whose path holds a space.
std::vector<std::string> SplitCommandLine(const std::string& setting);

// Runs the program `setting` names with its fixed arguments and `lastArgument` after them, in
// `workingDir`, without a shell. `started`, when given, is called once it runs. An empty setting
// starts nothing and reports that.
ProcessResult RunCommandWith(const std::string& setting, const std::string& lastArgument,
                             const std::filesystem::path& workingDir,
                             const std::function<void()>& started = {});
