// The server blocks that coordinator-publish writes, as nginx itself reads them: `nginx -t`
// passes on each form of the description's "nginx" member, and the certificate lines stand
// exactly where a listen speaks TLS.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "https_client.h"
#include "nginx_server.h"
#include "publish.h"
#include "publish_refusal.h"
#include "release_fixture.h"
#include "service_addresses.h"
#include "temp_dir.h"
#include "test_certs.h"

namespace fs = std::filesystem;

namespace {

// The fixture's description with `member` added.
std::string DescriptionWith(const std::string& member) {
    // The fixture's text must end with its closing brace and hold at least one member: the brace
    // is dropped, a comma and the member follow, and a new brace closes the object, so
    // {"base":"b"} with "nginx":{} becomes {"base":"b","nginx":{}}.
    std::string json = Description();
    json.pop_back();
    return json + "," + member + "}";
}

// One row of the table below. The name becomes part of the test's name, where GoogleTest takes
// letters, digits and underscores only, and must differ from the other rows' names.
struct Form {
    const char* name;
    std::string nginx;  // the description's "nginx" member
    bool certificates;  // whether the block carries certificate lines
};

void PrintTo(const Form& f, std::ostream* os) {
    *os << f.name;
}

// Two JSON members without braces or an outer comma, ready to be put into a larger object. The
// tables below are built from this string during static initialization, which runs in the order of
// definition within a file, so it must stay above them.
const std::string kCertificates = R"("ssl_certificate":")" + TestCertificate("server.pem") +
                                  R"(","ssl_certificate_key":")" + TestCertificate("server.key") +
                                  R"(")";

const Form kForms[] = {
    {"Tls", R"("nginx":{"listen":"127.0.0.1:8443 ssl",)" + kCertificates + "}", true},
    {"TlsWithHttp2", R"("nginx":{"listen":"[::1]:8443 ssl http2",)" + kCertificates + "}", true},
    {"BehindAProxy", R"("nginx":{"listen":"127.0.0.1:8080"})", false},
    {"PlainPortOnly", R"("nginx":{"listen":"8080","server_name":"origin.example.com"})", false},
};

class ServerBlock : public ::testing::TestWithParam<Form> {};

TEST_P(ServerBlock, PassesNginxTestWithCertificatesOnlyForTls) {
    const Form& form = GetParam();
    const TempDir dir;
    const fs::path release = dir.path() / "release";
    WriteRelease(release);
    WriteFile(release / "publish.json", DescriptionWith(form.nginx));
    const std::string summary = Publish(release, dir.path() / "out");
    const std::string block = ReadFile(dir.path() / "out" / "nginx-server.conf");

    // Comparing two truth values covers both directions: the directive must be there for a TLS
    // form and absent for a plain one. The summary check is the reverse, since its "without TLS"
    // note belongs to the plain forms.
    EXPECT_EQ(block.find("ssl_certificate") != std::string::npos, form.certificates) << block;
    EXPECT_EQ(summary.find("without TLS") == std::string::npos, form.certificates) << summary;
    fs::create_directories(dir.path() / "nginx");
    EXPECT_EQ(NginxConfigFault(block, dir.path() / "nginx"), "") << block;
}

INSTANTIATE_TEST_SUITE_P(Forms, ServerBlock, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             return std::string(info.param.name);
                         });

struct EdgeForm {
    const char* name;
    std::string edge;   // the description's "edge" member
    bool certificates;  // whether the block carries certificate lines
};

void PrintTo(const EdgeForm& f, std::ostream* os) {
    *os << f.name;
}

const std::string kOrigin =
    R"("origin":"https://localhost:8443","origin_ca":")" + TestCertificate("ca.pem") + R"(")";

// The last form leaves out the origin's port and its CA file. The cache member is missing from
// every row because its path lies in a temporary folder that exists only once the test runs.
const EdgeForm kEdgeForms[] = {
    {"Tls", R"("edge":{"listen":"127.0.0.1:9443 ssl",)" + kOrigin + "," + kCertificates + "}",
     true},
    {"BehindAProxy", R"("edge":{"listen":"127.0.0.1:9080",)" + kOrigin + "}", false},
    {"OriginOnDefaultPort", R"("edge":{"listen":"127.0.0.1:9080","origin":"https://localhost"})",
     false},
};

// The number after `name` in `text`, or -1.
long NumberAfter(const std::string& text, const std::string& name) {
    const std::size_t at = text.find(name);
    // Reads the first occurrence only. std::stol stops at the first character that is no digit, so
    // "stale-if-error=86400, x" gives 86400, and it throws when no number follows the name.
    return at == std::string::npos ? -1 : std::stol(text.substr(at + name.size()));
}

class EdgeBlock : public ::testing::TestWithParam<EdgeForm> {};

// nginx -t passes, and the cache keeps its entries unused for as long as the origin's
// documents may be served stale, which nginx does not take from their Cache-Control.
TEST_P(EdgeBlock, PassesNginxTestAndKeepsEntriesForTheStalePeriod) {
    const EdgeForm& form = GetParam();
    const TempDir dir;
    const fs::path release = dir.path() / "release";
    WriteRelease(release);
    std::string edge = form.edge;
    // The row ends with the closing brace of the edge object, so inserting one place before the
    // end adds the cache as its last member.
    edge.insert(edge.size() - 1, R"(,"cache":")" + (dir.path() / "cache").string() + R"(")");
    WriteFile(release / "publish.json", DescriptionWith(edge));
    const std::string summary = Publish(release, dir.path() / "out");
    const std::string block = ReadFile(dir.path() / "out" / "nginx-edge.conf");
    const std::string origin = ReadFile(dir.path() / "out" / "nginx-server.conf");

    // The text stops at the colon, so this holds for the origin with port 8443 and the one without
    // a port alike.
    EXPECT_NE(summary.find("nginx-edge.conf, in front of the origin localhost:"), std::string::npos)
        << summary;
    EXPECT_EQ(block.find("ssl_certificate") != std::string::npos, form.certificates) << block;
    const long stale = NumberAfter(origin, "stale-if-error=");
    // The lower bound also keeps the next comparison meaningful: were both values absent,
    // NumberAfter would give -1 twice and they would be equal. That comparison expects plain
    // seconds, as an inactive time written 7d would read as 7.
    EXPECT_GE(stale, 24 * 60 * 60) << origin;
    EXPECT_EQ(NumberAfter(block, " inactive="), stale) << block;
    fs::create_directories(dir.path() / "nginx");
    EXPECT_EQ(NginxConfigFault(block, dir.path() / "nginx"), "") << block;
}

INSTANTIATE_TEST_SUITE_P(Forms, EdgeBlock, ::testing::ValuesIn(kEdgeForms),
                         [](const ::testing::TestParamInfo<EdgeForm>& info) {
                             return std::string(info.param.name);
                         });

TEST(EdgeBlock, IsWrittenOnlyWhenDescribed) {
    const TempDir dir;
    WriteRelease(dir.path() / "release");
    Publish(dir.path() / "release", dir.path() / "out");
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "nginx-edge.conf"));
}

struct OnePlatform {
    const char* name;
    const char* published;  // the folder kept
    const char* removed;
    std::string description;
    std::string missingSystem;  // a system the release leaves out, as its updater names itself
    std::string summary;        // what the summary says those clients see
};

void PrintTo(const OnePlatform& o, std::ostream* os) {
    *os << o.name;
}

// The test looks for this listen address in the written block to put the server's own port in its
// place, so the two texts must change together.
const std::string kLoopback = R"("nginx":{"listen":"127.0.0.1:8443 ssl",)" + kCertificates + "}";

// The first row asks as Linux rather than macOS, which checks the summary's words on every other
// system.
const OnePlatform kOnePlatform[] = {
    {"WindowsOnly", "windows", "macos",
     R"({"base":"https://localhost","windows":{"driver":{"directory":"CP210x_VCP_Windows",)"
     R"("installer":"Setup_x64.exe"}},)" +
         kLoopback + "}",
     "Linux",
     "  one platform: the clients on macOS and every other system but Windows get 404 for "
     "/nv420test/appApi/get/nv420ToolMacVersion, so their updater shows its network error page"},
    {"MacosOnly", "macos", "windows",
     R"({"base":"https://localhost","macos":{"driver":{"directory":"CP210x_VCP_Mac",)"
     R"("installer":"Installer.pkg"}},)" +
         kLoopback + "}",
     "Windows",
     "  one platform: the clients on Windows get 404 for /nv420test/appApi/get/nv420ToolVersion, "
     "so their updater shows its network error page"},
};

class OnePlatformRelease : public ::testing::TestWithParam<OnePlatform> {};

// Refused without the option; with it, what the summary tells of the other clients is what
// nginx serving the written block answers them.
TEST_P(OnePlatformRelease, IsPublishedOnlyWhenMeantAndTheOtherClientsGetWhatTheSummarySays) {
    const OnePlatform& o = GetParam();
    const TempDir dir;
    const fs::path release = dir.path() / "release";
    WriteRelease(release);
    // The folder goes as well as its description, since a folder that publish.json does not
    // describe is refused for a different reason.
    fs::remove_all(release / o.removed);
    WriteFile(release / "publish.json", o.description);
    try {
        Publish(release, dir.path() / "refused");
        FAIL() << "published without --one-platform";
    } catch (const PublishRefusal& e) {
        // rfind with position 0 can match only at the start, so the refusal must begin with this
        // text.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "publish.json: describes " + std::string(o.published) + " only", 0),
                  0u)
            << e.what();
    }
    EXPECT_FALSE(fs::exists(dir.path() / "refused"));

    PublishOptions options;
    options.onePlatform = true;
    const std::string summary = Publish(release, dir.path() / "out", options);
    EXPECT_NE(summary.find(o.summary), std::string::npos) << summary;

    const std::string block = ReadFile(dir.path() / "out" / "nginx-server.conf");
    fs::create_directories(dir.path() / "nginx");
    // The server names the port, and the callback returns the block with that port in its listen
    // line. If the line is not found, replace throws std::out_of_range, so the test cannot go on
    // with the fixed port.
    const NginxServer nginx(
        [&](int port) {
            std::string served = block;
            const std::string listen = "listen 127.0.0.1:8443 ssl;";
            return served.replace(served.find(listen), listen.size(),
                                  "listen 127.0.0.1:" + std::to_string(port) + " ssl;");
        },
        dir.path() / "nginx");
    HttpsOptions https;
    https.extraCaFile = TestCertificate("ca.pem");
    const std::string host = nginx.base().substr(std::string("https://").size());
    // The system whose clients are still served: Darwin when Windows is missing, and Windows when
    // Linux is.
    const std::string kept = o.missingSystem == "Windows" ? "Darwin" : "Windows";
    EXPECT_NO_THROW(HttpsGet(VersionAddress(host, kept), https));
    EXPECT_NE(HttpsGet(DriverAddress(host, {kept, "1", "x86_64"}), https).find("\"installer\""),
              std::string::npos);
    for (const std::string& address : {VersionAddress(host, o.missingSystem),
                                       DriverAddress(host, {o.missingSystem, "1", "x86_64"})}) {
        try {
            HttpsGet(address, https);
            // Unlike FAIL, this does not leave the test, so the second address is still asked.
            ADD_FAILURE() << address << " answered";
        } catch (const HttpsError& e) {
            EXPECT_NE(std::string(e.what()).find("HTTP status 404"), std::string::npos) << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, OnePlatformRelease, ::testing::ValuesIn(kOnePlatform),
                         [](const ::testing::TestParamInfo<OnePlatform>& info) {
                             return std::string(info.param.name);
                         });

// The fixture describes both platforms, so the option has nothing to allow; Publish must refuse it
// and leave no output folder.
TEST(OnePlatformRelease, TheOptionIsRefusedForBothPlatforms) {
    const TempDir dir;
    WriteRelease(dir.path() / "release");
    PublishOptions options;
    options.onePlatform = true;
    EXPECT_THROW(Publish(dir.path() / "release", dir.path() / "out", options), PublishRefusal);
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

}  // namespace
