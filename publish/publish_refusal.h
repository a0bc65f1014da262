// Why a release cannot be published as it stands: one line naming the file and the rule.
#pragma once

#include <stdexcept>
#include <string>

class PublishRefusal : public std::runtime_error {
  public:
    // `file` as the maker knows it: relative to the release or output folder, or a whole path.
    PublishRefusal(const std::string& file, const std::string& rule)
        : std::runtime_error(file + ": " + rule) {}
};
