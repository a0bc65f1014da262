// The published tree behind the edge cache that coordinator-publish writes for it: Debian's nginx
// twice on loopback, the origin serving nginx-server.conf and the edge nginx-edge.conf on the
// port the updater asks. A burst of the updater's checks costs the origin one request per
// object, each system gets its own driver record through the cache, and with the origin stopped
// the real updater's check still gets its answer from the edge.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "demo_build.h"
#include "https_client.h"
#include "install_tree.h"
#include "nginx_server.h"
#include "publish_road.h"
#include "service_addresses.h"
#include "temp_dir.h"
#include "time_scale.h"
#include "updater_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const SessionPaths& kPaths = kDemoPaths;
constexpr char kWindowsDriver[] = "CP210x_VCP_Windows";
constexpr int kChecks = 200;
constexpr int kFreshSeconds = 60;  // the documents' max-age, which the origin block sets

// Release 2 of the demo catalogue for both platforms: the macOS half from the catalogue, which
// this machine's updater installs, and a Windows half made here for the Windows checks.
void MakeBothPlatforms(const fs::path& release) {
    const fs::path unpacked = kPaths.catalogue / "unpacked" / "2";
    CopyEntry(unpacked / "files", release / "files");
    CopyEntry(unpacked / "intermediate", release / "intermediate");
    CopyEntry(unpacked / "CoordinatorUpgrade-1.1.app",
              release / "macos" / "CoordinatorUpgrade-1.1.app");
    CopyEntry(unpacked / kDriver, release / "macos" / kDriver);
    WriteFile(release / "windows" / "CoordinatorUpgrade-1.1.exe", "MZ windows tool");
    WriteFile(release / "windows" / kWindowsDriver / "version.txt", "6.1.0\r\n");
    WriteFile(release / "windows" / kWindowsDriver / "CP210xVCPInstaller_x64.exe", "MZ setup");
}

std::string Description(int originPort, const fs::path& cache) {
    const std::string certs = R"("ssl_certificate":")" + kPaths.certs.string() +
                              R"(/server.pem","ssl_certificate_key":")" + kPaths.certs.string() +
                              R"(/server.key")";
    const std::string edge = std::to_string(kPaths.port);
    const std::string origin = std::to_string(originPort);
    return R"({"base":"https://localhost:)" + edge + R"(",)" +
           R"("windows":{"driver":{"directory":"CP210x_VCP_Windows",)" +
           R"("installer":"CP210xVCPInstaller_x64.exe"}},)" +
           R"("macos":{"driver":{"directory":")" + kDriver +
           R"(","installer":"CP210x_VCP_Installer.pkg"}},)" + R"("nginx":{"listen":"127.0.0.1:)" +
           origin + R"( ssl","server_name":"localhost",)" + certs + "}," +
           R"("edge":{"listen":"127.0.0.1:)" + edge + R"( ssl",)" +
           R"("origin":"https://localhost:)" + origin + R"(","origin_ca":")" +
           kPaths.certs.string() + R"(/ca.pem","cache":")" + cache.string() + R"(",)" + certs +
           "}}";
}

// The origin block made to answer as slowly as a distant origin does: at 300 bytes a second a
// version document takes about a second and its manifest two, so that the burst's first
// requests for each come while it is on its way, and each would reach the origin but for the
// edge's lock. The lock's waiters get nothing until it has come, which must stay well within
// the updater's 9 s wait for the manifest.
std::string Slowed(std::string block) {
    const std::string anchor = "    gzip off;\n";
    return block.insert(block.find(anchor) + anchor.size(), "    limit_rate 300;\n");
}

int PortOf(const NginxServer& server) {
    const std::string base = server.base();
    return std::stoi(base.substr(base.rfind(':') + 1));
}

// Starts nginx in `dir`/origin as the origin of `release`, published into `out` (named after the
// port) for the port nginx is about to take, which goes into the description; `edit` makes the
// published server block the one nginx runs.
template <typename Edit>
void StartOrigin(std::optional<NginxServer>& origin, const fs::path& dir, const fs::path& release,
                 const fs::path& cache, fs::path& out, Edit edit) {
    fs::create_directories(dir / "origin");
    origin.emplace(
        [&](int port) {
            out = dir / ("published-" + std::to_string(port));
            WriteFile(release / "publish.json", Description(port, cache));
            const std::string refused = Publish(release, out, dir, kPaths.releaseKey(), {});
            if (!refused.empty()) {
                throw std::runtime_error(refused);
            }
            return edit(ReadFile(out / "nginx-server.conf"));
        },
        dir / "origin");
}

// The origin's requests by what they asked: the path with its query.
std::map<std::string, int> Requests(const fs::path& accessLog) {
    std::map<std::string, int> asked;
    for (const std::string& line : LogLines(accessLog)) {
        std::istringstream fields(line);
        std::string method, uri;
        fields >> method >> uri;
        ++asked[uri];
    }
    return asked;
}

struct Load {
    int status = -1;
    std::string output;
    double seconds = 0;  // from its start to its end, as this test saw it
};

Load RunLoad(int checks, int threads, const fs::path& logs) {
    ChildProcess::Options o;
    o.program = E2E_EDGE_LOAD;
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(Scaled(60s));
    o.args = {"localhost:" + std::to_string(kPaths.port), std::to_string(checks),
              std::to_string(threads), (kPaths.certs / "ca.pem").string(),
              std::to_string(limit.count())};
    o.env = {InheritedVariable("PATH").value_or("PATH=/usr/bin:/bin")};
    o.stdoutFile = logs / "edge-load.out";
    o.stderrFile = logs / "edge-load.err";
    const auto started = std::chrono::steady_clock::now();
    ChildProcess load(o);
    Load result;
    result.status = load.WaitForExit(90s).value_or(-1);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.output = ReadFile(o.stdoutFile) + ReadFile(o.stderrFile);
    return result;
}

// Every "driver SYSTEM DIRECTORY COUNT" line: the updater's branch's record for each system.
void ExpectOwnDriverRecords(const std::string& output, int checks) {
    std::istringstream lines(output);
    int counted = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string word, system, directory;
        int count = 0;
        if (fields >> word >> system >> directory >> count && word == "driver") {
            EXPECT_EQ(directory, system == "Windows" ? kWindowsDriver : kDriver) << line;
            counted += count;
        }
    }
    EXPECT_EQ(counted, checks) << output;
}

TEST(EdgeRoad, OneOriginRequestPerObjectOwnDriverRecordsAndTheCheckThroughAnOutage) {
    const TempDir dir;
    const fs::path release = dir.path() / "release";
    const fs::path cache = dir.path() / "cache";
    MakeBothPlatforms(release);

    fs::path out;
    std::optional<NginxServer> origin;
    StartOrigin(origin, dir.path(), release, cache, out, Slowed);
    const int originPort = PortOf(*origin);
    const std::string edgeBlock = ReadFile(out / "nginx-edge.conf");
    fs::create_directories(dir.path() / "edge");
    std::optional<NginxServer> edge;
    edge.emplace(edgeBlock, kPaths.port, dir.path() / "edge");

    const Load load = RunLoad(kChecks, 64, dir.path());
    ASSERT_EQ(load.status, 0) << load.output;
    ExpectOwnDriverRecords(load.output, kChecks);
    const std::map<std::string, int> asked = Requests(origin->accessLog());
    const std::string driver = "/nv420test/appApi/get/nV420CoordinatorUpdateToolUSBDriver";
    const std::map<std::string, int> objects = {
        {"/nv420test/appApi/get/nv420ToolVersion", 0},
        {"/nv420test/appApi/get/nv420ToolVersion.sig", 0},
        {"/nv420test/appApi/get/nv420ToolMacVersion", 0},
        {"/nv420test/appApi/get/nv420ToolMacVersion.sig", 0},
        {driver + "?platform_system=Windows", 0},
        {driver + "?platform_system=other", 0},
    };
    // A copy is fresh for kFreshSeconds, so each object may be asked again once per period.
    const int allowed = 1 + static_cast<int>(load.seconds) / kFreshSeconds;
    int total = 0;
    for (const auto& [uri, count] : asked) {
        EXPECT_EQ(objects.count(uri), 1u) << uri << " reached the origin";
        EXPECT_LE(count, allowed) << uri;
        total += count;
    }
    for (const auto& [uri, none] : objects) {
        EXPECT_EQ(asked.count(uri), 1u) << uri << " never reached the origin";
    }
    // Each check asks for the version document, its manifest and the driver record.
    std::cout << "edge road: " << kChecks << " checks (" << 3 * kChecks << " requests) in "
              << load.seconds << " s made " << total << " origin requests\n";

    // The outage: a cache filled from an origin whose documents go stale after one second, and
    // that origin stopped. The edge is the same; only its cache starts empty.
    edge.reset();
    origin.reset();
    fs::remove_all(cache);
    std::string shortLived = ReadFile(out / "nginx-server.conf");
    const std::string fresh = "max-age=" + std::to_string(kFreshSeconds) + ",";
    for (std::size_t at = shortLived.find(fresh); at != std::string::npos;
         at = shortLived.find(fresh, at)) {
        shortLived.replace(at, fresh.size(), "max-age=1,");
    }
    fs::create_directories(dir.path() / "origin-2");
    fs::create_directories(dir.path() / "edge-2");
    origin.emplace(shortLived, originPort, dir.path() / "origin-2");
    edge.emplace(edgeBlock, kPaths.port, dir.path() / "edge-2");
    const Load fill = RunLoad(10, 2, dir.path());
    ASSERT_EQ(fill.status, 0) << fill.output;
    origin.reset();
    // nginx counts max-age in whole seconds from the second the copy came: after two, every
    // copy has expired.
    std::this_thread::sleep_for(2500ms);

    const fs::path home = dir.path() / "home";
    const PrivateXServer x(dir.path() / "xvfb.log");
    const fs::path pictures = fs::current_path() / "e2e-pictures" / "edge-road";
    try {
        UpdaterSession session(kPaths, x.display(), home, dir.path() / "run", pictures);
        session.WaitForWindow(30s);
        session.WaitForPage(1, {}, 30s);
        session.PressAccent(0);  // START
        session.WaitForPage(3, {1, 2}, 40s);
    } catch (const SessionError& e) {
        FAIL() << e.what() << "\nedge log:\n" << Joined(LogLines(edge->accessLog()));
    }
    // What the updater got was the expired copy, not a fresh one.
    const std::string host = "localhost:" + std::to_string(kPaths.port);
    const ResponseHead head = HttpsGetHead(VersionAddress(host, "Darwin"),
                                           HttpsOptions{(kPaths.certs / "ca.pem").string()});
    EXPECT_EQ(head.Header("X-Cache-Status").value_or("none"), "STALE");
}

// The status of a whole GET through the edge: 200, or the error status it answered with.
long StatusOf(const std::string& url) {
    try {
        HttpsGet(url, HttpsOptions{(kPaths.certs / "ca.pem").string()});
        return 200;
    } catch (const HttpsError& e) {
        return e.status();
    }
}

// `text` with every `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// What the origin answers reaches the clients within one freshness period when it removed a
// document, and costs it one request per period while it fails. The period is shortened to a
// second on both sides: the origin's documents go stale after one, and the edge's own rules for
// the origin's 404 and for its requests to the origin are given the same second.
TEST(EdgeRoad, ARemovedDocumentReachesClientsAndAFailingOriginIsAskedOncePerPeriod) {
    const TempDir dir;
    const fs::path release = dir.path() / "release";
    const fs::path cache = dir.path() / "cache";
    MakeBothPlatforms(release);
    fs::path out;
    const std::string fresh = "max-age=" + std::to_string(kFreshSeconds) + ",";
    std::optional<NginxServer> origin;
    StartOrigin(origin, dir.path(), release, cache, out,
                [&](const std::string& block) { return Replaced(block, fresh, "max-age=1,"); });
    const int originPort = PortOf(*origin);
    std::string edgeBlock = ReadFile(out / "nginx-edge.conf");
    const std::string period = std::to_string(kFreshSeconds) + "s;";
    ASSERT_NE(edgeBlock.find("rate=1r/m;"), std::string::npos) << edgeBlock;
    edgeBlock = Replaced(edgeBlock, "rate=1r/m;", "rate=60r/m;");
    edgeBlock = Replaced(edgeBlock, "404 410 " + period, "404 410 1s;");
    fs::create_directories(dir.path() / "edge");
    const NginxServer edge(edgeBlock, kPaths.port, dir.path() / "edge");

    const std::string host = "localhost:" + std::to_string(kPaths.port);
    const std::string mac = VersionAddress(host, "Darwin");
    const std::string windows = VersionAddress(host, "Windows");
    ASSERT_EQ(StatusOf(mac), 200);
    ASSERT_EQ(StatusOf(windows), 200);
    // nginx counts max-age in whole seconds from the second the copy came: after two, both
    // copies have expired.
    std::this_thread::sleep_for(2500ms);

    // The Mac document withdrawn at the origin: the first request after it may still get the
    // expired copy, the next ones the 404.
    fs::remove(out / "www/nv420test/appApi/get/nv420ToolMacVersion");
    std::vector<long> answers;
    for (int i = 0; i < 6; ++i) {
        answers.push_back(StatusOf(mac));
        std::this_thread::sleep_for(1s);
    }
    for (std::size_t i = 2; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i], 404) << "answer " << i << "; edge log:\n"
                                   << Joined(LogLines(edge.accessLog()));
    }

    // The Windows document now fails at the origin with 500: every client still gets the
    // expired copy, and the origin is asked at most once a second for it.
    std::string failing = Replaced(ReadFile(out / "nginx-server.conf"), fresh, "max-age=1,");
    const std::string location = "location = /nv420test/appApi/get/nv420ToolVersion {\n";
    const std::size_t at = failing.find(location);
    ASSERT_NE(at, std::string::npos) << failing;
    failing.insert(at + location.size(), "        return 500;\n");
    origin.reset();
    fs::create_directories(dir.path() / "origin-2");
    origin.emplace(failing, originPort, dir.path() / "origin-2");
    const auto started = std::chrono::steady_clock::now();
    constexpr int kAsked = 20;
    for (int i = 0; i < kAsked; ++i) {
        EXPECT_EQ(StatusOf(windows), 200) << "request " << i;
        std::this_thread::sleep_for(100ms);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const int asked = Requests(origin->accessLog())["/nv420test/appApi/get/nv420ToolVersion"];
    std::cout << "edge road: " << kAsked << " requests in " << seconds
              << " s for a document the origin fails with 500 made " << asked
              << " origin requests\n";
    EXPECT_GE(asked, 1);
    EXPECT_LE(asked, 1 + static_cast<int>(seconds)) << Joined(LogLines(origin->accessLog()));
}

}  // namespace
