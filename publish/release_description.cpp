/*
 * Turns the release's JSON description into a checked ReleaseDescription, or refuses it with the
 * member at fault. ReadReleaseDescription parses the file, then takes the base address, the
 * platforms, the nginx settings and the edge settings in that order. The base comes first because
 * its host is the default server name for both servers. In a server's settings the defaults are
 * set first, given members overwrite them, and CompleteTls runs last, since it depends on the
 * final listen and server name. The `where` texts passed along, such as ' of "nginx"', merely
 * place a member in the messages.
 */
#include "release_description.h"

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <sstream>

#include "json.h"
#include "publish_refusal.h"
#include "text_file.h"

namespace {

// A mistyped member would otherwise be ignored and its default published.
void OnlyMembers(const Json& object, const std::set<std::string>& allowed, const std::string& where,
                 const std::string& file) {
    // Names are compared exactly, so "Listen" is unknown where "listen" is allowed.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (allowed.count(it.key()) == 0) {
            throw PublishRefusal(file, "unknown member \"" + it.key() + "\"" + where);
        }
    }
}

// An absent member that is not required gives an empty string. One that is present must be a text
// with something in it, required or not, so an empty result can mean nothing but "not given".
std::string Text(const Json& object, const char* member, const std::string& where,
                 const std::string& file, bool required) {
    if (!object.contains(member)) {
        if (required) {
            throw PublishRefusal(
                file, "the member \"" + std::string(member) + "\"" + where + " is missing");
        }
        return {};
    }
    const Json& value = object.at(member);
    if (!value.is_string() || value.get<std::string>().empty()) {
        throw PublishRefusal(file, "the member \"" + std::string(member) + "\"" + where +
                                       " must be a text that is not empty");
    }
    return value.get<std::string>();
}

// The member must exist, which the callers test with contains() first. The result refers into
// `parent`, so the parsed document has to stay alive while it is used.
const Json& Object(const Json& parent, const char* member, const std::string& where,
                   const std::string& file) {
    const Json& value = parent.at(member);
    if (!value.is_object()) {
        throw PublishRefusal(
            file, "the member \"" + std::string(member) + "\"" + where + " must be an object");
    }
    return value;
}

// The base address goes into every archive's address; the updater asks for nothing but HTTPS.
std::string CheckedBase(std::string base, const std::string& file) {
    const std::string scheme = "https://";
    if (base.compare(0, scheme.size(), scheme) != 0 || base.size() == scheme.size() ||
        base[scheme.size()] == '/') {
        throw PublishRefusal(file, "the base address \"" + base +
                                       "\" must begin with https:// and a host: the updater "
                                       "downloads over HTTPS only");
    }
    if (base.find_first_of("?#") != std::string::npos) {
        throw PublishRefusal(file, "the base address \"" + base +
                                       "\" must not hold a query or a fragment: the archives' "
                                       "paths are put after it");
    }
    while (base.back() == '/') {
        base.pop_back();
    }
    return base;
}

std::string HostOf(const std::string& base) {
    const std::string rest = base.substr(std::string("https://").size());
    const std::string authority = rest.substr(0, rest.find('/'));
    if (authority.front() == '[') {
        return authority.substr(0, authority.find(']') + 1);
    }
    return authority.substr(0, authority.find(':'));
}

// "https://host" or "https://host:port" into the edge's origin host and port; false for
// anything else.
bool ReadOrigin(const std::string& origin, EdgeSettings& settings) {
    const std::string scheme = "https://";
    // Even a lone slash at the end is refused, as are a query, a fragment and user information.
    if (origin.compare(0, scheme.size(), scheme) != 0 || origin.size() == scheme.size() ||
        origin.find_first_of("/?#@", scheme.size()) != std::string::npos) {
        return false;
    }
    settings.originHost = HostOf(origin);
    const std::string port = origin.substr(scheme.size() + settings.originHost.size());
    if (settings.originHost.empty() || port.empty()) {
        return !settings.originHost.empty();
    }
    // A colon and one to five digits. The limit on the length keeps stoi from overflowing: at most
    // 99999 gets through, and the range check below turns away 0 and whatever lies above 65535.
    if (port.size() < 2 || port.size() > 6 || port[0] != ':' ||
        port.find_first_not_of("0123456789", 1) != std::string::npos) {
        return false;
    }
    settings.originPort = std::stoi(port.substr(1));
    // The fields may already be changed when this gives false; the caller then throws and drops
    // the settings.
    return settings.originPort > 0 && settings.originPort <= 65535;
}

// The members of `object` that are given, each into its field.
void ReadTexts(const Json& object, const std::string& where, const std::string& file,
               std::initializer_list<std::pair<const char*, std::string*>> fields) {
    // A field whose member is absent is left alone, which is how the defaults survive, such as
    // "443 ssl" for listen.
    for (const auto& [member, field] : fields) {
        if (object.contains(member)) {
            *field = Text(object, member, where, file, false);
        }
    }
}

// nginx speaks TLS on a listen that carries the parameter "ssl", and then needs a certificate,
// by default the one named after the server; without it, a certificate line is refused, since
// nginx -t loads the file even for a server that never uses it.
void CompleteTls(NginxSettings& settings, const std::string& where, const std::string& file) {
    // Looks for "ssl" as a word of its own between blanks: "443 ssl http2" turns TLS on, "8080"
    // leaves it off. The flag is cleared first because its default is true.
    std::istringstream parameters(settings.listen);
    settings.tls = false;
    for (std::string parameter; parameters >> parameter;) {
        settings.tls = settings.tls || parameter == "ssl";
    }
    if (!settings.tls) {
        if (!settings.certificate.empty() || !settings.certificateKey.empty()) {
            throw PublishRefusal(file, "a certificate is given" + where +
                                           ", but its \"listen\" \"" + settings.listen +
                                           "\" has no \"ssl\": add it, or leave the certificate "
                                           "out when a proxy in front ends the TLS");
        }
        return;
    }
    // The two paths are filled in separately, so a description may give one and leave the other to
    // the default. The server name must be final by now.
    if (settings.certificate.empty()) {
        settings.certificate = "/etc/ssl/certs/" + settings.serverName + ".pem";
    }
    if (settings.certificateKey.empty()) {
        settings.certificateKey = "/etc/ssl/private/" + settings.serverName + ".key";
    }
}

}  // namespace

ReleaseDescription ReadReleaseDescription(const std::filesystem::path& file,
                                          const std::string& shownName) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw PublishRefusal(shownName, "the release's description is missing");
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Checked on the raw bytes before parsing, so that bad encoding gets its own message instead
    // of passing for broken JSON.
    if (!DecodeUtf8Strict(bytes)) {
        throw PublishRefusal(shownName, "not valid UTF-8");
    }
    // The last argument turns the parser's exceptions off: a syntax error yields a discarded
    // value, which the next test refuses under the file's shown name.
    const Json document = Json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        throw PublishRefusal(shownName, "not a JSON object");
    }
    OnlyMembers(document, {"base", "windows", "macos", "nginx", "edge"}, "", shownName);

    ReleaseDescription description;
    description.base = CheckedBase(Text(document, "base", "", shownName, true), shownName);
    // The order of this table, not that of the file, decides the order of description.platforms.
    const struct {
        const char* key;
        const char* sysstr;
    } platforms[] = {{"windows", "Windows"}, {"macos", "Darwin"}};
    for (const auto& platform : platforms) {
        if (!document.contains(platform.key)) {
            continue;
        }
        const std::string where = std::string(" of \"") + platform.key + "\"";
        const Json& object = Object(document, platform.key, "", shownName);
        OnlyMembers(object, {"driver"}, where, shownName);
        // Tested here because Object expects the member to exist.
        if (!object.contains("driver")) {
            throw PublishRefusal(shownName, "the member \"driver\"" + where + " is missing");
        }
        const std::string driverWhere = std::string(" of \"") + platform.key + "\".\"driver\"";
        const Json& driver = Object(object, "driver", where, shownName);
        OnlyMembers(driver, {"directory", "installer"}, driverWhere, shownName);
        // The braces fill PlatformDescription in the order of its fields, so moving two of those
        // text fields would swap values without a compile error.
        description.platforms.push_back({platform.key, platform.sysstr,
                                         Text(driver, "directory", driverWhere, shownName, true),
                                         Text(driver, "installer", driverWhere, shownName, true)});
    }
    if (description.platforms.empty()) {
        throw PublishRefusal(shownName,
                             "describes no platform: give \"windows\", \"macos\" or both");
    }

    description.nginx.serverName = HostOf(description.base);
    if (document.contains("nginx")) {
        const std::string where = " of \"nginx\"";
        const Json& nginx = Object(document, "nginx", "", shownName);
        OnlyMembers(nginx,
                    {"listen", "server_name", "ssl_certificate", "ssl_certificate_key", "root"},
                    where, shownName);
        NginxSettings& settings = description.nginx;
        ReadTexts(nginx, where, shownName,
                  {{"listen", &settings.listen},
                   {"server_name", &settings.serverName},
                   {"ssl_certificate", &settings.certificate},
                   {"ssl_certificate_key", &settings.certificateKey},
                   {"root", &settings.root}});
    }
    // Stands outside the condition: without an nginx object the default listen still speaks TLS
    // and needs its certificate paths, for the server name "updates.example.com"
    // "/etc/ssl/certs/updates.example.com.pem" and the matching key.
    CompleteTls(description.nginx, " of \"nginx\"", shownName);

    if (document.contains("edge")) {
        const std::string where = " of \"edge\"";
        const Json& edge = Object(document, "edge", "", shownName);
        OnlyMembers(edge,
                    {"origin", "origin_ca", "cache", "listen", "server_name", "ssl_certificate",
                     "ssl_certificate_key"},
                    where, shownName);
        EdgeSettings settings;
        settings.server.serverName = HostOf(description.base);
        // The one member an edge must give; the others have defaults. "root" is not among the
        // allowed names, so giving it is refused rather than ignored.
        const std::string origin = Text(edge, "origin", where, shownName, true);
        ReadTexts(edge, where, shownName,
                  {{"origin_ca", &settings.originCa},
                   {"cache", &settings.cache},
                   {"listen", &settings.server.listen},
                   {"server_name", &settings.server.serverName},
                   {"ssl_certificate", &settings.server.certificate},
                   {"ssl_certificate_key", &settings.server.certificateKey}});
        if (!ReadOrigin(origin, settings)) {
            throw PublishRefusal(shownName, "the origin \"" + origin + "\"" + where +
                                                " must be https://host or https://host:port, "
                                                "without a path: the edge asks it for the "
                                                "paths the updater asks");
        }
        CompleteTls(settings.server, where, shownName);
        // Set after the last check, so an edge is present exactly when the file describes one and
        // it passed.
        description.edge = settings;
    }
    return description;
}
