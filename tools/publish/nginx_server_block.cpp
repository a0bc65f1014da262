/*
 * Builds the text of an nginx server block that serves a published tree from disk. The settings
 * are checked first; then the list of platforms decides which version documents get a location and
 * which driver record each branch of the driver request leads to. In the result, the driver
 * request is answered through an internal rewrite, documents have to be revalidated by caches,
 * archives may be kept for a year, and a path without a location of its own gets a 404.
 */
#include "nginx_server_block.h"

#include <sstream>

#include "publish_refusal.h"
#include "published_tree.h"

namespace {

// Returns the value unchanged, so that checking and using it are one step. Spaces pass, as a
// listen value like "443 ssl" needs them; "a; root /" is refused for its semicolon, and a "$"
// because it would start a variable. An empty value passes too.
std::string Setting(const std::string& value, const char* member,
                    const std::string& descriptionName) {
    if (value.find_first_of(";{}\"'#$\\\r\n") != std::string::npos) {
        throw PublishRefusal(descriptionName, "\"nginx\".\"" + std::string(member) + "\" \"" +
                                                  value +
                                                  "\" holds a character that nginx would read "
                                                  "as the end or a part of another directive");
    }
    return value;
}

}  // namespace

std::string NginxServerBlock(const NginxSettings& settings,
                             const std::vector<PlatformDescription>& platforms,
                             const std::string& descriptionName) {
    const std::string listen = Setting(settings.listen, "listen", descriptionName);
    const std::string serverName = Setting(settings.serverName, "server_name", descriptionName);
    const std::string certificate =
        Setting(settings.certificate, "ssl_certificate", descriptionName);
    const std::string key =
        Setting(settings.certificateKey, "ssl_certificate_key", descriptionName);
    const std::string root = Setting(settings.root, "root", descriptionName);

    const PlatformDescription* windows = nullptr;
    const PlatformDescription* other = nullptr;
    // The conditional chooses which pointer is assigned. When several platforms fall into the same
    // branch, the last one in the list wins; a branch without a platform stays null. The pointers
    // refer into platforms and are used only within this call.
    for (const PlatformDescription& platform : platforms) {
        (platform.sysstr == "Windows" ? windows : other) = &platform;
    }

    std::ostringstream out;
    out << "# Serves the Coordinator updater's published tree; written by coordinator-publish.\n"
        << "# Include it in the http block of nginx.conf, for example from "
           "/etc/nginx/sites-enabled.\n"
        << "server {\n"
        << "    listen " << listen << ";\n"
        << "    server_name " << serverName << ";\n"
        << "    ssl_certificate \"" << certificate << "\";\n"
        << "    ssl_certificate_key \"" << key << "\";\n"
        << "    root \"" << root << "\";\n"
        << "\n"
        << "    # The updater reads every size from Content-Length before it downloads, and a\n"
        << "    # compressed or chunked answer has none.\n"
        << "    gzip off;\n"
        << "\n";
    // The document and its signature need a location each because their content types differ.
    // Without these, both would end in the 404 of the last location.
    for (const PlatformDescription& platform : platforms) {
        out << "    location = " << VersionDocumentPath(platform.sysstr) << " {\n"
            << "        default_type application/json;\n"
            << "        add_header Cache-Control no-cache;\n"
            << "    }\n"
            << "    location = " << VersionDocumentPath(platform.sysstr) << ".sig {\n"
            << "        default_type text/plain;\n"
            << "        add_header Cache-Control no-cache;\n"
            << "    }\n";
    }
    out << "\n"
        << "    # One path for every system, which names itself in platform_system; like the\n"
        << "    # updater, everything that is not Windows takes the other branch.\n"
        << "    location = " << DriverRequestPath() << " {\n";
    // "last" ends the rewriting here and starts a new search for a location, which finds the
    // drivers folder, so a matched Windows request never reaches the lines that follow. The
    // comparison respects case: "windows" takes the other branch.
    if (windows) {
        out << "        if ($arg_platform_system = \"Windows\") {\n"
            << "            rewrite ^ " << DriverRecordPath(windows->key) << " last;\n"
            << "        }\n";
    }
    if (other) {
        out << "        rewrite ^ " << DriverRecordPath(other->key) << " last;\n";
    } else {
        // Ends the request here; otherwise nginx would look under the root for a file with the
        // driver request's own path.
        out << "        return 404;\n";
    }
    // "internal" answers a client's direct request with 404, so the records are reached only
    // through the rewrites above. The empty types block switches off the mapping by file
    // extension, which leaves default_type to apply to each archive. The archives' Cache-Control
    // repeats the text of kArchiveCacheControl, where 31536000 s is 365 days; a change to one
    // needs the same change to the other.
    out << "    }\n"
        << "    location /" << kDriversFolder << "/ {\n"
        << "        internal;\n"
        << "        default_type application/json;\n"
        << "        add_header Cache-Control no-cache;\n"
        << "    }\n"
        << "\n"
        << "    # An archive's path names its content, so it never changes once published.\n"
        << "    location /" << kDownloadsFolder << "/ {\n"
        << "        types { }\n"
        << "        default_type application/zip;\n"
        << "        add_header Cache-Control \"public, max-age=31536000, immutable\";\n"
        << "    }\n"
        << "\n"
        << "    location / {\n"
        << "        return 404;\n"
        << "    }\n"
        << "}\n";
    return out.str();
}
