/*
 * Lays out a release, has coordinator-publish turn it into a served tree, builds the tree an
 * installation of it should equal, and checks nginx's access log for what the updater asked. The
 * release folder must be made before it is published, and the published tree must exist before the
 * tool's archive is taken from it. The serial is shared: the number given on the publishing
 * command line and the one in the expected tree have to stay equal. Publishing reports trouble as
 * text, while the log checks report through gtest.
 */
#include "publish_road.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>

#include "child_process.h"
#include "environment_variable.h"
#include "install_tree.h"
#include "sha256.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Looks only at the end of the line, so the access log must put the status last; a 206 or 304 does
// not count. The length test comes first because size() - 4 would wrap round on a shorter line and
// make compare throw.
bool Answered(const std::string& line) {
    return line.size() >= 4 && line.compare(line.size() - 4, 4, " 200") == 0;
}

}  // namespace

void MakeRelease(const SessionPaths& paths, const ReleasePlatform& platform,
                 const fs::path& release) {
    const fs::path unpacked = paths.catalogue / "unpacked" / "2";
    CopyEntry(unpacked / "files", release / "files");
    CopyEntry(unpacked / "intermediate", release / "intermediate");
    CopyEntry(unpacked / platform.tool, release / platform.key / platform.tool);
    CopyEntry(unpacked / platform.driver, release / platform.key / platform.driver);
    const std::string port = std::to_string(paths.port);
    const std::string certs = paths.certs.string();
    WriteFile(release / "publish.json",
              R"({"base":"https://localhost:)" + port + R"(",")" + platform.key +
                  R"(":{"driver":{"directory":")" + platform.driver + R"(","installer":")" +
                  platform.installer + R"("}},)" + R"("nginx":{"listen":"127.0.0.1:)" + port +
                  R"( ssl",)" + R"("server_name":"localhost","ssl_certificate":")" + certs +
                  R"(/server.pem","ssl_certificate_key":")" + certs + R"(/server.key"}})");
}

std::string Publish(const fs::path& release, const fs::path& out, const fs::path& logs,
                    const fs::path& releaseKey, const std::vector<std::string>& options) {
    ChildProcess::Options o;
    o.program = E2E_PUBLISH;
    o.args = options;
    // The options go before these, and the two folders stay last, release before output.
    for (const std::string& arg :
         {std::string("--key"), releaseKey.string(), std::string("--serial"), std::string("1"),
          release.string(), out.string()}) {
        o.args.push_back(arg);
    }
    o.env = {InheritedVariable("PATH").value_or("PATH=/usr/bin:/bin")};
    o.stdoutFile = logs / "publish.out";
    o.stderrFile = logs / "publish.err";
    ChildProcess publish(o);
    // Comparing with an optional holding 0 makes a run that gave no exit status fail just like a
    // nonzero one.
    if (publish.WaitForExit(120s) == std::optional<int>(0)) {
        return {};
    }
    const std::string said = ReadFile(o.stderrFile);
    // Callers take the empty text for success, so a silent failure needs words of its own.
    return said.empty() ? "coordinator-publish failed and said nothing" : said;
}

// Flattens the release: what lies under the platform's key there sits at the top of the
// installation, beside the shared packages.
void CopyInstalledRelease(const fs::path& release, const ReleasePlatform& platform,
                          const fs::path& expected) {
    for (const char* package : {"files", "intermediate"}) {
        CopyEntry(release / package, expected / package);
    }
    CopyEntry(release / platform.key / platform.tool, expected / platform.tool);
    CopyEntry(release / platform.key / platform.driver, expected / platform.driver);
    // The serial Publish signs with, which the install keeps.
    WriteFile(expected / "releaseSerial", "1\n");
}

void AddLeftoverToolArchive(const fs::path& published, const fs::path& expected) {
    for (const auto& entry : fs::recursive_directory_iterator(published / "www" / "downloads")) {
        if (entry.path().filename() == "update.zip") {
            CopyEntry(entry.path(), expected / "update.zip");
            // The digest is taken over the published archive's bytes, since that is the file the
            // updater downloads.
            std::ofstream(expected / "releaseToolDigest", std::ios::binary)
                << Sha256Hex(ReadFile(entry.path())) << "\n";
        }
    }
}

std::vector<std::string> LogLines(const fs::path& log) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(log));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // A newline at the end of the log adds no empty line, so the size can serve as the index of
    // the next request.
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "  " + line + "\n";
    }
    return text;
}

void ExpectFirstRunRequests(const std::vector<std::string>& lines,
                            const std::string& platformSystem) {
    // The closing "&" makes the platform's name match whole, not as the start of a longer one.
    const std::string driverRequest =
        "/nV420CoordinatorUpdateToolUSBDriver?platform_system=" + platformSystem + "&";
    std::size_t archives = 0;
    bool driverAnswered = false;
    bool manifestAnswered = false;
    for (const std::string& line : lines) {
        // One answered request is enough here and for the driver, whereas each archive request
        // must be answered with 200.
        manifestAnswered =
            manifestAnswered || (line.find("Version.sig ") != std::string::npos && Answered(line));
        if (line.find(" /downloads/") != std::string::npos) {
            EXPECT_TRUE(Answered(line)) << line;
            ++archives;
        }
        driverAnswered =
            driverAnswered || (line.find(driverRequest) != std::string::npos && Answered(line));
    }
    EXPECT_TRUE(driverAnswered) << Joined(lines);
    EXPECT_TRUE(manifestAnswered) << Joined(lines);
    EXPECT_EQ(archives, 8u) << Joined(lines);  // four archives, each sized and then downloaded
}

void ExpectNoArchiveRequested(const fs::path& accessLog, std::size_t firstCount) {
    const std::vector<std::string> all = LogLines(accessLog);
    // Without this the loop would pass on a run that never reached the server. If the first run
    // left 14 lines, checking starts at index 14.
    ASSERT_GT(all.size(), firstCount) << "the second run asked nothing";
    for (std::size_t i = firstCount; i < all.size(); ++i) {
        EXPECT_EQ(all[i].find(" /downloads/"), std::string::npos) << all[i];
    }
}
