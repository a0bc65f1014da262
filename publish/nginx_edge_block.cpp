/*
 * Builds the configuration of a caching nginx edge as one string: a cache, a map, a rate limit,
 * two upstreams and two server blocks. A client's request reaches the last server block, which
 * answers from the cache or passes it over a Unix socket to the first, which limits requests per
 * object and goes on to the origin over TLS. The parts find each other by the constants at the
 * top, and the times come from cache_rules.h, which the origin's own server block uses too. Text
 * settings pass NginxSetting before they are written, and a refusal throws before any text is
 * returned.
 */
#include "nginx_edge_block.h"

#include <sstream>

#include "cache_rules.h"
#include "nginx_server_block.h"
#include "publish_refusal.h"
#include "published_tree.h"

namespace {

// Zone, variable and upstream names are global to nginx's http block, where this text is included
// beside other sites, hence the long common prefix.
constexpr char kZone[] = "coordinator_updates";
// Holds the dollar sign because the map that defines the variable and the query that uses it both
// spell it that way.
constexpr char kSystem[] = "$coordinator_updates_system";
// As the host in proxy_pass, this name would by default be sent as Host and checked against the
// certificate, so the hop's block sets Host and proxy_ssl_name to the origin's real name.
constexpr char kUpstream[] = "coordinator_updates_origin";
constexpr char kHop[] = "coordinator_updates_hop";
// Must differ from kZone: nginx does not let a cache and a request limit share one memory zone.
constexpr char kOriginLimit[] = "coordinator_updates_origin_requests";

// A Unix socket's path has room for 107 bytes; nginx refuses a longer one only when it starts.
constexpr std::size_t kMaxSocketPath = 107;

// The rate below is a whole number of requests per minute: 60 s of freshness gives 1r/m and 30 s
// would give 2r/m. With 40 s the division would round down to 1r/m, too slow for the freshness
// period, and with 120 s it would give 0.
static_assert(60 % kDocumentFreshSeconds == 0, "the origin's rate is given per minute");

}  // namespace

// The cache path, the map, the limit zone and the upstreams are valid only at nginx's http level,
// so the result cannot be included inside a server block.
std::string NginxEdgeBlock(const EdgeSettings& edge, const std::string& descriptionName) {
    // Fixes the block name, so that a refused value is reported under the key its user wrote, such
    // as "edge"."origin_ca".
    const auto setting = [&](const std::string& value, const char* member) {
        return NginxSetting(value, "edge", member, descriptionName);
    };
    const std::string listen = setting(edge.server.listen, "listen");
    const std::string serverName = setting(edge.server.serverName, "server_name");
    // Also written into a comment line of the output, which it cannot end early because
    // NginxSetting refuses line breaks.
    const std::string origin = setting(edge.originHost, "origin");
    const std::string originCa = setting(edge.originCa, "origin_ca");
    const std::string cache = setting(edge.cache, "cache");
    // Beside the cache, not in it: nginx's cache loader deletes whatever else it finds there.
    const std::string socket = cache + ".origin.sock";
    // The suffix takes 12 bytes, which leaves 95 for the cache path. The limit counts bytes, so a
    // letter outside ASCII uses more than one.
    if (socket.size() > kMaxSocketPath) {
        throw PublishRefusal(descriptionName, "\"edge\".\"cache\" \"" + edge.cache +
                                                  "\" is too long for the socket beside it, \"" +
                                                  socket + "\": give a shorter path");
    }
    // The same function gives the origin's block its path, so both route the same request. Here it
    // becomes an exact location, which nginx prefers to the "/" prefix. A query with
    // platform_system=Darwin is asked of the origin as platform_system=other, and one with Windows
    // stays Windows, so at most two entries are stored for this path.
    const std::string driver = DriverRequestPath();
    // What the origin is asked for the driver request: the cache key, so that what is stored
    // under a key is the origin's answer for exactly that key.
    const std::string driverQuery = std::string("?platform_system=") + kSystem;

    // The limit is set without a burst, so a request over the rate is refused rather than queued.
    // Its status, 503, must stay in the list of proxy_cache_use_stale below, or clients would get
    // the refusal instead of the stale copy.
    std::ostringstream out;
    // Both upstreams keep connections open, which takes HTTP 1.1 and an empty Connection header in
    // both server blocks. The hop waits 5 s for a silent origin and the outer block 6 s for the
    // hop, so the hop's 504 normally arrives first.
    out << "# An edge cache in front of the Coordinator updater's origin, as a CDN's edge works;\n"
        << "# written by coordinator-publish. The origin is " << origin << ":" << edge.originPort
        << ".\n"
        << "# Include it in the http block of nginx.conf, for example from "
           "/etc/nginx/sites-enabled.\n"
        << "\n"
        << "# Entries stay this long after their last request, as long as a CDN may serve the\n"
        << "# documents stale; the default of 10 minutes would drop them long before an outage\n"
        << "# ends. One that clients keep asking for is served stale while the origin fails for\n"
        << "# as long as that lasts: the release manifest's expiry is what ends it.\n"
        << "proxy_cache_path \"" << cache << "\" levels=1:2 keys_zone=" << kZone
        << ":10m max_size=10g inactive=" << kDocumentStaleSeconds << "s use_temp_path=off;\n"
        << "\n"
        << "# The updater's own split of the driver request: \"Windows\", compared with case as\n"
        << "# it compares, or every other system. The release and machine the query also names\n"
        << "# would split the cache for nothing.\n"
        << "map $arg_platform_system " << kSystem << " {\n"
        << "    default other;\n"
        << "    \"~^Windows$\" Windows;\n"
        << "}\n"
        << "\n"
        << "# nginx looks up the origin's name once, when it starts or reloads: reload the edge\n"
        << "# after the origin moves to another address.\n"
        << "upstream " << kUpstream << " {\n"
        << "    server " << origin << ":" << edge.originPort << ";\n"
        << "    keepalive 4;\n"
        << "}\n"
        << "\n"
        << "# Every request to the origin passes the hop below, which lets one through per object\n"
        << "# and freshness period (" << kDocumentFreshSeconds
        << " s) and answers any other with 503 at once. While the\n"
        << "# origin errs, each request for an expired copy would otherwise make another origin\n"
        << "# request, since an error is not cached; the 503 serves the stale copy instead. The\n"
        << "# key is the object as the cache keys it: the path, and the driver request's split.\n"
        << "limit_req_zone \"$uri?$arg_platform_system\" zone=" << kOriginLimit
        << ":1m rate=" << 60 / kDocumentFreshSeconds << "r/m;\n"
        << "\n"
        << "upstream " << kHop << " {\n"
        << "    server unix:" << socket << ";\n"
        << "    keepalive 4;\n"
        << "}\n"
        << "\n"
        << "server {\n"
        << "    listen unix:" << socket << ";\n"
        << "    limit_req zone=" << kOriginLimit << ";\n"
        << "    limit_req_status 503;\n"
        << "    limit_req_log_level info;\n"
        << "\n"
        << "    # An origin that does not answer is given up soon enough for the stale copy to\n"
        << "    # reach the updater within its 9 s wait for the driver record.\n"
        << "    proxy_connect_timeout 3s;\n"
        << "    proxy_send_timeout 5s;\n"
        << "    proxy_read_timeout 5s;\n"
        << "    proxy_http_version 1.1;\n"
        << "    proxy_set_header Connection \"\";\n"
        << "    proxy_set_header Host " << origin << ";\n"
        << "    proxy_ssl_server_name on;\n"
        << "    proxy_ssl_name " << origin << ";\n"
        << "    proxy_ssl_verify on;\n"
        << "    proxy_ssl_verify_depth 4;\n"
        << "    proxy_ssl_trusted_certificate \"" << originCa << "\";\n"
        << "\n"
        << "    location / {\n"
        << "        proxy_pass https://" << kUpstream << ";\n"
        << "    }\n"
        << "}\n"
        << "\n"
        << "server {\n"
        << "    listen " << listen << ";\n"
        << "    server_name " << serverName << ";\n";
    // The certificate settings are checked only here, when they are written; NginxServerBlock
    // checks its own with or without TLS.
    if (edge.server.tls) {
        out << "    ssl_certificate \"" << setting(edge.server.certificate, "ssl_certificate")
            << "\";\n"
            << "    ssl_certificate_key \""
            << setting(edge.server.certificateKey, "ssl_certificate_key") << "\";\n";
    }
    // The lock matters only while there is no copy to serve; an expired one is served at once and
    // refreshed in the background. The driver location's proxy_pass holds variables, so nginx
    // looks up its host while running; being the name of an upstream, it needs no resolver.
    out << "\n"
        << "    # The updater reads every size from Content-Length, which a compressed answer "
           "lacks.\n"
        << "    gzip off;\n"
        << "\n"
        << "    # Freshness comes from the origin's Cache-Control: documents "
        << kDocumentFreshSeconds << " s, archives a year.\n"
        << "    proxy_cache " << kZone << ";\n"
        << "    proxy_cache_revalidate on;\n"
        << "    # A burst of misses for one object makes one origin request; the others wait for\n"
        << "    # it, for less than the updater's 9 s wait for the driver record.\n"
        << "    proxy_cache_lock on;\n"
        << "    proxy_cache_lock_timeout 5s;\n"
        << "    proxy_cache_lock_age 5s;\n"
        << "    # While the origin fails, or one request refreshes an expired entry, the cached\n"
        << "    # copy is served, however old, as long as the cache keeps it.\n"
        << "    proxy_cache_use_stale error timeout updating http_500 http_502 http_503 "
           "http_504;\n"
        << "    proxy_cache_background_update on;\n"
        << "    # A document removed at the origin replaces the cached copy: its 404 (or 410) is\n"
        << "    # kept for one freshness period, unless the origin says otherwise.\n"
        << "    proxy_cache_valid 404 410 " << kDocumentFreshSeconds << "s;\n"
        << "    add_header X-Cache-Status $upstream_cache_status;\n"
        << "\n"
        << "    proxy_connect_timeout 3s;\n"
        << "    proxy_send_timeout 5s;\n"
        << "    proxy_read_timeout 6s;\n"
        << "    proxy_http_version 1.1;\n"
        << "    proxy_set_header Connection \"\";\n"
        << "\n"
        << "    location = " << driver << " {\n"
        << "        proxy_cache_key \"$uri" << driverQuery << "\";\n"
        << "        proxy_pass http://" << kHop << "$uri" << driverQuery << ";\n"
        << "    }\n"
        << "\n"
        << "    # Documents and archives: the path alone, whatever query a client adds.\n"
        << "    location / {\n"
        << "        proxy_cache_key $uri;\n"
        << "        proxy_pass http://" << kHop << ";\n"
        << "    }\n"
        << "}\n";
    return out.str();
}
