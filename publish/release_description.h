// The release's description file ("publish.json"): where the archives will be served from, the
// driver record's names for each platform, and the web server's settings.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr char kDescriptionName[] = "publish.json";

struct PlatformDescription {
    std::string key;     // "windows" or "macos": the description's member and the release's folder
    std::string sysstr;  // the system name the updater compares: "Windows" or "Darwin"
    std::string driverDirectory;
    std::string driverInstaller;
};

struct NginxSettings {
    std::string listen = "443 ssl";
    std::string serverName;  // the base address's host unless given
    // Only for a listen with "ssl"; without it a proxy in front of nginx ends the TLS.
    bool tls = true;
    std::string certificate;
    std::string certificateKey;
    std::string root;  // the published tree's folder unless given
};

// The edge cache in front of the origin (nginx_edge_block.h).
struct EdgeSettings {
    NginxSettings server;    // its root is unused: the edge serves what the origin answers
    std::string originHost;  // "host" or "[v6]", from the "origin" address
    int originPort = 443;
    std::string originCa = "/etc/ssl/certs/ca-certificates.crt";
    std::string cache = "/var/cache/nginx/coordinator-updates";
};

struct ReleaseDescription {
    std::string base;  // "https://host[:port][/path]", without a trailing slash
    std::vector<PlatformDescription> platforms;  // Windows first, when described
    NginxSettings nginx;
    std::optional<EdgeSettings> edge;
};

// Reads and checks `file`. Throws PublishRefusal naming `shownName` for a file that is not a
// JSON object of the documented members, a base address that is not "https://host...", a
// platform without a driver, or no platform at all.
ReleaseDescription ReadReleaseDescription(const std::filesystem::path& file,
                                          const std::string& shownName);
