#include "published_tree.h"

#include "service_addresses.h"

namespace {

// The updater's own addresses on an empty host, less the scheme: their paths.
std::string PathOf(const std::string& address) {
    const std::string path = address.substr(std::string("https://").size());
    return path.substr(0, path.find('?'));
}

}  // namespace

std::string VersionDocumentPath(const std::string& sysstr) {
    return PathOf(VersionAddress("", sysstr));
}

std::string DriverRequestPath() {
    return PathOf(DriverAddress("", SystemInfo{}));
}

std::string DriverRecordPath(const std::string& platformKey) {
    return std::string("/") + kDriversFolder + "/" + platformKey + ".json";
}
