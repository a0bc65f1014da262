#include "service_documents.h"

#include <cstdio>
#include <string_view>

namespace {

// A JSON string. The version document's values hold no quote, backslash or control character
// (ValueFault), so there the slash is the only character that changes.
std::string Quoted(std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out + "\"";
}

std::string Member(const char* key, std::string_view value) {
    return Quoted(key) + ":" + Quoted(value);
}

}  // namespace

std::string VersionDocumentText(const UpdateState& state) {
    return "{" + Member("UpdateToolVersion", state.UpdateToolVersion) + "," +
           Member("UpdateToolUrl", state.UpdateToolUrl) + "," +
           Member("nV420PackageVersion", state.nV420PackageVersion) + "," +
           Member("nV420PackageUrl", state.nV420PackageUrl) + "," +
           Member("IntermediateUrl", state.IntermediateUrl) + "}";
}

std::string DriverRecordText(const DriverRecord& record) {
    return "{" + Member("version", record.version) + "," + Member("directory", record.directory) +
           "," + Member("installer", record.installer) + "," + Member("link", record.link) + "}";
}
