#include "driver_record.h"

#include "json.h"
#include "text_file.h"

#include <utility>
#include <vector>

namespace {

// dump() recurses once per level, so a value nested deep enough would overflow the stack;
// no real record nests at all.
constexpr std::size_t kMaxDepth = 64;

bool NestsTooDeep(const Json& value) {
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > kMaxDepth) {
            return true;
        }
        if (node->is_structured()) {
            for (const Json& child : *node) {
                pending.emplace_back(&child, depth + 1);
            }
        }
    }
    return false;
}

std::string Text(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

std::optional<DriverRecord> ParseDriverRecord(std::string_view body) {
    if (!DecodeUtf8Strict(body)) {
        return std::nullopt;
    }
    // The parser skips one leading byte-order mark by itself; a second is no JSON.
    const Json record = Json::parse(body, nullptr, false);
    if (!record.is_object() || record.contains("eu") || !record.contains("installer")) {
        return std::nullopt;
    }
    for (const char* member : {"version", "directory", "installer", "link"}) {
        if (!record.contains(member) || NestsTooDeep(record.at(member))) {
            return std::nullopt;
        }
    }
    return DriverRecord{Text(record.at("version")), Text(record.at("directory")),
                        Text(record.at("installer")), Text(record.at("link"))};
}

void ApplyDriverRecord(const DriverRecord& record, UpdateState& state) {
    state.CP210x_VCP_DriverVersion = record.version;
    state.CP210x_VCP_DriverDirectory = record.directory;
    state.CP210x_VCP_DriverInstaller = record.installer;
    state.CP210x_VCP_DriverLink = record.link;
}
