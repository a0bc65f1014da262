/*
 * Publishes a release with a large firmware package and serves it through a relay that can cut
 * connections, then measures what an update cost. The updater talks to the relay on the published
 * port, and the relay passes it on to nginx on another. Bytes are counted at the relay, while
 * requests and their statuses are read from nginx's log, so the figures mean something only after
 * a session has run.
 */
#include "resume_road.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "install_tree.h"
#include "noise.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kPieceMiB = 4;

// Changes the first match only. A missing match throws, because serving the block unchanged would
// quietly test another setup.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) {
        throw std::runtime_error("the server block has no \"" + from + "\"");
    }
    return text.replace(at, from.size(), to);
}

}  // namespace

// Cuts the firmware into pieces of at most 4 MiB: 10 MiB gives files of 4, 4 and 2, and 0 gives
// none. Piece i gets the noise seed `seed` * 1000 + i, so releases with neighbouring seeds share
// no piece seed up to 1000 pieces, or 4000 MiB.
void MakeBigRelease(const SessionPaths& paths, const ReleasePlatform& platform,
                    const fs::path& release, std::uint64_t firmwareMiB, std::uint32_t seed) {
    MakeRelease(paths, platform, release);
    for (std::uint64_t i = 0; i * kPieceMiB < firmwareMiB; ++i) {
        const std::uint64_t mib = std::min(kPieceMiB, firmwareMiB - i * kPieceMiB);
        WriteFile(release / "files" / "big" / ("part" + std::to_string(i) + ".bin"),
                  Noise(mib * kMiB, seed * 1000 + static_cast<std::uint32_t>(i)));
    }
}

RelayedSite::RelayedSite(const SessionPaths& paths, const fs::path& release, const fs::path& dir,
                         Options options)
    : m_published(dir / "published") {
    const std::string refused = Publish(release, m_published, dir, paths.releaseKey());
    if (!refused.empty()) {
        // A constructor cannot use gtest's ASSERT macros, so failures leave as exceptions.
        throw std::runtime_error("coordinator-publish refused the release: " + refused);
    }
    // The release is published for the port the updater asks, where the relay listens; nginx
    // takes another.
    const std::string block = ReadFile(m_published / "nginx-server.conf");
    // Must equal the published line to the letter; MakeRelease's listen value decides its wording.
    const std::string listen = "listen 127.0.0.1:" + std::to_string(paths.port) + " ssl;";
    fs::create_directories(dir / "nginx");
    // Each call starts from the untouched `block`, so it can be repeated with another port. It
    // captures locals by reference and must not be called once the constructor has returned.
    m_nginx.emplace(
        [&](int port) {
            std::string served =
                Replaced(block, listen, "listen 127.0.0.1:" + std::to_string(port) + " ssl;");
            if (options.noRanges) {
                // With max_ranges 0 nginx ignores a Range header and sends the whole file with
                // status 200 instead of a 206 part.
                served = Replaced(served, "    gzip off;\n", "    gzip off;\n    max_ranges 0;\n");
            }
            return served;
        },
        dir / "nginx");
    const std::string base = m_nginx->base();
    CuttingRelay::Config relay;
    relay.serverPort = static_cast<std::uint16_t>(std::stoi(base.substr(base.rfind(':') + 1)));
    relay.port = static_cast<std::uint16_t>(paths.port);
    relay.cutAfter = options.cutAfter;
    relay.cutOnce = options.cutOnce;
    relay.onCut = std::move(options.onCut);
    m_relay = std::make_unique<CuttingRelay>(relay);
}

fs::path RelayedSite::FirmwareArchiveIn(const fs::path& published) {
    for (const auto& entry : fs::recursive_directory_iterator(published / "www" / "downloads")) {
        if (entry.path().filename() == "files.zip") {
            return entry.path();
        }
    }
    // Throws so that no caller goes on with an empty path.
    throw std::runtime_error("no files.zip in " + published.string());
}

std::uint64_t RelayedSite::ArchivesSize() const {
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(m_published / "www" / "downloads")) {
        if (entry.is_regular_file()) {
            total += entry.file_size();
        }
    }
    return total;
}

std::vector<std::string> RelayedSite::FirmwareRequests() const {
    std::vector<std::string> lines;
    for (const std::string& line : LogLines(m_nginx->accessLog())) {
        // The space after the name ends the requested path, so a longer name or a query does not
        // match.
        if (line.find("/files.zip ") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<int> RelayedSite::FirmwareStatuses() const {
    std::vector<int> statuses;
    for (const std::string& line : FirmwareRequests()) {
        // The status is the last word of the line. A space is sure to be found, since
        // FirmwareRequests keeps only lines containing one.
        statuses.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
    }
    return statuses;
}

double UpdateToReady(UpdaterSession& session, std::chrono::seconds pageTimeout,
                     std::chrono::seconds downloadTimeout) {
    session.WaitForWindow(pageTimeout);
    session.WaitForPage(1, {}, pageTimeout);
    session.PressAccent(0);  // START
    session.WaitForPage(3, {1, 2}, pageTimeout);
    // Timing starts just before UPDATE is pressed, leaving out the window's opening and the check;
    // the session must be a fresh one, not yet past page 1.
    const auto clicked = std::chrono::steady_clock::now();
    session.PressAccent(0);  // UPDATE
    session.WaitForPage(4, {3}, pageTimeout);
    session.WaitForPage(5, {4}, downloadTimeout);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
}

std::string RoadFigures(const std::string& name, RelayedSite& site, double seconds) {
    const double archives = static_cast<double>(site.ArchivesSize()) / kMiB;
    const double carried = static_cast<double>(site.relay().fromServer()) / kMiB;
    char line[256];
    // 60 MiB carried for 48 MiB of archives prints as 1.250 times; a ratio well above 1 points to
    // bytes sent again. Text beyond 255 characters is cut off, so a very long name would cost the
    // figures at the end.
    std::snprintf(line, sizeof line,
                  "%s: %.1f MiB of archives, the relay carried %.1f MiB (%.3f times) in %d cuts, "
                  "UPDATE to page 5 in %.1f s",
                  name.c_str(), archives, carried, carried / archives, site.relay().cuts(),
                  seconds);
    return line;
}
