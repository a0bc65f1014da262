// What a directory tree holds, for comparing it before and after a run.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "raw_listing.h"

// Every path below `root`, relative and with '/', mapped to a file's content, "<dir>" for a
// directory or "-> target" for a symbolic link, which is not followed.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root);
