// The nginx server block that serves a published tree. A static tree answers the version
// documents and the archives by their paths, but the driver request has one path for every
// platform and names the platform in its query, which only the server can route on.
#pragma once

#include <string>
#include <vector>

#include "release_description.h"

// `value` as it may stand in a directive; throws PublishRefusal naming `descriptionName` and
// `block`.`member` when it holds a character that would end or change the directive.
std::string NginxSetting(const std::string& value, const char* block, const char* member,
                         const std::string& descriptionName);

// The server block for a tree whose site folder is `settings.root`, with a driver record for
// each of `platforms`. Throws PublishRefusal naming `descriptionName` when a setting holds a
// character that would end or change the directive it goes into.
std::string NginxServerBlock(const NginxSettings& settings,
                             const std::vector<PlatformDescription>& platforms,
                             const std::string& descriptionName);
