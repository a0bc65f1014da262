// What the roads over a breaking link share, on Linux and under Wine: a release whose firmware
// archive is large, published by coordinator-publish and served by Debian's nginx behind the
// cutting relay, which takes the port the updater asks; what nginx logged of that archive; and
// the click through to the installed release.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cutting_relay.h"
#include "nginx_server.h"
#include "publish_road.h"
#include "updater_session.h"

inline constexpr std::uint64_t kMiB = 1 << 20;

// Release 2 of the demo catalogue for `platform` as MakeRelease lays it out, with `firmwareMiB`
// MiB of noise from `seed` added to the firmware package, so that its archive is that large.
void MakeBigRelease(const SessionPaths& paths, const ReleasePlatform& platform,
                    const std::filesystem::path& release, std::uint64_t firmwareMiB,
                    std::uint32_t seed);

class RelayedSite {
  public:
    struct Options {
        std::uint64_t cutAfter = 0;  // bytes from nginx after which the relay ends a connection
        bool cutOnce = false;        // only the first connection that gets that far
        bool noRanges = false;       // nginx answers every range request with the whole file
        std::function<void(int cut)> onCut;
    };

    // Publishes `release` into `dir`/published, serves it by nginx on a free port and puts
    // the relay in front of it on the port the updater asks.
    RelayedSite(const SessionPaths& paths, const std::filesystem::path& release,
                const std::filesystem::path& dir, Options options);

    const std::filesystem::path& published() const { return m_published; }
    // The firmware archive in the published tree, under the path that names its content.
    std::filesystem::path FirmwareArchive() const { return FirmwareArchiveIn(m_published); }
    static std::filesystem::path FirmwareArchiveIn(const std::filesystem::path& published);
    // The bytes of every archive in the published tree.
    std::uint64_t ArchivesSize() const;
    CuttingRelay& relay() { return *m_relay; }
    // nginx's lines for any "files.zip": "GET URI STATUS".
    std::vector<std::string> FirmwareRequests() const;
    // The statuses nginx gave the firmware archive's downloads, the size probe's included.
    std::vector<int> FirmwareStatuses() const;

  private:
    std::filesystem::path m_published;
    std::optional<NginxServer> m_nginx;
    std::unique_ptr<CuttingRelay> m_relay;
};

// START and UPDATE clicked, and page 4 awaited; then page 5, with page 4 the only one on the
// way. Returns the seconds from UPDATE to page 5. Throws SessionError.
double UpdateToReady(UpdaterSession& session, std::chrono::seconds pageTimeout,
                     std::chrono::seconds downloadTimeout);

// "NAME: A MiB of archives, the relay carried B MiB (R times) in C cuts, UPDATE to page 5 in
// S s", for the test's output and the closing figures.
std::string RoadFigures(const std::string& name, RelayedSite& site, double seconds);
