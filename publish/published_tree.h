// Where the published tree keeps each of its files, as paths below its root that are also the
// paths the web server answers.
#pragma once

#include <string>

inline constexpr char kSiteFolder[] = "www";
inline constexpr char kNginxFileName[] = "nginx-server.conf";
inline constexpr char kNginxEdgeFileName[] = "nginx-edge.conf";
inline constexpr char kDriversFolder[] = "drivers";
inline constexpr char kDownloadsFolder[] = "downloads";

// "/nv420test/appApi/get/..." for the platform's version document, as the updater asks for it.
std::string VersionDocumentPath(const std::string& sysstr);

// The one path of the driver request, whatever the platform; its query names the platform.
std::string DriverRequestPath();

// Where the driver record of the platform ("windows" or "macos") lies, which the web server
// answers the driver request with.
std::string DriverRecordPath(const std::string& platformKey);
