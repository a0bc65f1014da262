// How long caches in front of the origin (a CDN, or the edge block) keep what it serves. The
// documents (the version documents and the driver records) change with every release, so they
// are fresh only briefly, but when the origin fails a cache goes on serving its copy for days
// rather than sending every client to the error page. An archive's path names its content, so
// it never changes once published. docs/publishing.md gives the reasons for the numbers.
#pragma once

#include <string>

// How long a cached document is served without asking the origin: a new release reaches every
// client this long after its documents are in place.
inline constexpr int kDocumentFreshSeconds = 60;

// How long a cached document is served while the origin fails: three days, so that an outage
// that begins on a Friday evening is bridged until it is seen to on Monday.
inline constexpr int kDocumentStaleSeconds = 3 * 24 * 60 * 60;

inline constexpr char kArchiveCacheControl[] = "public, max-age=31536000, immutable";

// "public, max-age=60, stale-if-error=259200".
inline std::string DocumentCacheControl() {
    return "public, max-age=" + std::to_string(kDocumentFreshSeconds) +
           ", stale-if-error=" + std::to_string(kDocumentStaleSeconds);
}
