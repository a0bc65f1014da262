/*
 * Turns the nginx settings and the described platforms into the server block of the origin.
 * Version documents, their signatures and archives are served from the root by path, while the
 * driver request is rewritten by its query to one platform's record, and any other path gets 404.
 * The paths come from the functions Publish also uses to place the files, so the two must go on
 * sharing them. NginxSetting is the check that this block and the edge's block put their text
 * settings through.
 */
#include "nginx_server_block.h"

#include <sstream>

#include "cache_rules.h"
#include "publish_refusal.h"
#include "published_tree.h"

namespace {

std::string Setting(const std::string& value, const char* member,
                    const std::string& descriptionName) {
    return NginxSetting(value, "nginx", member, descriptionName);
}

}  // namespace

// Refuses rather than escapes, and gives an accepted value back unchanged, an empty one included.
std::string NginxSetting(const std::string& value, const char* block, const char* member,
                         const std::string& descriptionName) {
    // A semicolon or brace ends a directive or opens a block, a quote closes a quoted value, "#"
    // starts a comment, "$" a variable and a backslash an escape. Spaces pass, so a listen value
    // can carry parameters, as "443 ssl" does.
    if (value.find_first_of(";{}\"'#$\\\r\n") != std::string::npos) {
        throw PublishRefusal(descriptionName, "\"" + std::string(block) + "\".\"" + member +
                                                  "\" \"" + value +
                                                  "\" holds a character that nginx would read "
                                                  "as the end or a part of another directive");
    }
    return value;
}

std::string NginxServerBlock(const NginxSettings& settings,
                             const std::vector<PlatformDescription>& platforms,
                             const std::string& descriptionName) {
    // All settings are checked before any text is made, the certificate and key even when TLS is
    // off and they are not written.
    const std::string listen = Setting(settings.listen, "listen", descriptionName);
    const std::string serverName = Setting(settings.serverName, "server_name", descriptionName);
    const std::string certificate =
        Setting(settings.certificate, "ssl_certificate", descriptionName);
    const std::string key =
        Setting(settings.certificateKey, "ssl_certificate_key", descriptionName);
    const std::string root = Setting(settings.root, "root", descriptionName);

    // These point into `platforms` and stay null for a side the release does not describe. The
    // comparison is exact, so "windows" would count as the other side.
    const PlatformDescription* windows = nullptr;
    const PlatformDescription* other = nullptr;
    for (const PlatformDescription& platform : platforms) {
        (platform.sysstr == "Windows" ? windows : other) = &platform;
    }

    std::ostringstream out;
    out << "# Serves the Coordinator updater's published tree; written by coordinator-publish.\n"
        << "# Include it in the http block of nginx.conf, for example from "
           "/etc/nginx/sites-enabled.\n"
        << "server {\n"
        << "    listen " << listen << ";\n"
        << "    server_name " << serverName << ";\n";
    if (settings.tls) {
        out << "    ssl_certificate \"" << certificate << "\";\n"
            << "    ssl_certificate_key \"" << key << "\";\n";
    }
    out << "    root \"" << root << "\";\n"
        << "\n"
        << "    # The updater reads every size from Content-Length before it downloads, and a\n"
        << "    # compressed or chunked answer has none.\n"
        << "    gzip off;\n"
        << "\n"
        << "    # The documents change with every release: a cache in front keeps them briefly, "
           "and\n"
        << "    # while this server fails it keeps serving its copy rather than an error.\n";
    // The signature's location is written for unsigned releases too; nginx then finds no file and
    // answers 404. Without "always", add_header leaves a 404 without Cache-Control, so the edge's
    // proxy_cache_valid decides how long that answer is kept.
    for (const PlatformDescription& platform : platforms) {
        out << "    location = " << VersionDocumentPath(platform.sysstr) << " {\n"
            << "        default_type application/json;\n"
            << "        add_header Cache-Control \"" << DocumentCacheControl() << "\";\n"
            << "    }\n"
            << "    location = " << VersionDocumentPath(platform.sysstr) << ".sig {\n"
            << "        default_type text/plain;\n"
            << "        add_header Cache-Control \"" << DocumentCacheControl() << "\";\n"
            << "    }\n";
    }
    out << "\n"
        << "    # One path for every system, which names itself in platform_system; like the\n"
        << "    # updater, everything that is not Windows takes the other branch.\n"
        << "    location = " << DriverRequestPath() << " {\n";
    // Both possible lines in this branch end the rewriting, so what follows it is reached only by
    // other systems.
    out << "        if ($arg_platform_system = \"Windows\") {\n";
    // A missing platform gets 404 rather than the other one's record, which would name a driver
    // for the wrong system.
    if (windows) {
        out << "            rewrite ^ " << DriverRecordPath(windows->key) << " last;\n";
    } else {
        out << "            return 404;\n";
    }
    out << "        }\n";
    if (other) {
        out << "        rewrite ^ " << DriverRecordPath(other->key) << " last;\n";
    } else {
        out << "        return 404;\n";
    }
    // "last" makes nginx search the locations again with the record's path, which leads here;
    // "internal" answers 404 to a client that asks for that path itself. The empty types block
    // below drops the mapping by file extension, so that default_type applies to the archives.
    out << "    }\n"
        << "    location /" << kDriversFolder << "/ {\n"
        << "        internal;\n"
        << "        default_type application/json;\n"
        << "        add_header Cache-Control \"" << DocumentCacheControl() << "\";\n"
        << "    }\n"
        << "\n"
        << "    # An archive's path names its content, so it never changes once published.\n"
        << "    location /" << kDownloadsFolder << "/ {\n"
        << "        types { }\n"
        << "        default_type application/zip;\n"
        << "        add_header Cache-Control \"" << kArchiveCacheControl << "\";\n"
        << "    }\n"
        << "\n"
        << "    location / {\n"
        << "        return 404;\n"
        << "    }\n"
        << "}\n";
    return out.str();
}
