// The requests made for each archive: the size probe, and the download to a file in attempts
// that each continue what the earlier ones left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "https_client.h"
#include "resume_record.h"

// The largest size, of one archive or of a plan's sum, that the window's gauge can take as its
// range (a signed 64-bit number).
inline constexpr std::uint64_t kMaxArchiveSize = std::numeric_limits<std::int64_t>::max();

// A "Content-Length" value: decimal digits only, nothing around them, at most kMaxArchiveSize.
std::optional<std::uint64_t> ParseContentLength(std::string_view value);

// The archive's size as the final answer's "Content-Length" announces it; the body is not
// read. Throws HttpsError, or std::runtime_error for an empty address or a missing or
// malformed length, one above kMaxArchiveSize included.
std::uint64_t ProbeArchiveSize(const std::string& url, const HttpsOptions& options);

// One archive's download as it stands between attempts.
struct ArchiveTransfer {
    std::string url;
    std::filesystem::path file;
    std::uint64_t announced = 0;  // by the probe: the whole archive's length
    // The signed release's size of the archive; no answer may name or bring another.
    std::optional<std::uint64_t> signedSize;
    std::uint64_t held = 0;  // bytes at the start of `file` that belong to the archive
    // What the server said of those bytes; empty when it said nothing that can be compared,
    // and then nothing held is continued.
    std::string validator;
};

struct AttemptResult {
    enum class End {
        Complete,  // the file holds the archive as the answers brought it
        Restart,   // what is held cannot be continued (416, a range or validator that does
                   // not fit): nothing was written, and the archive starts again from nothing
        Broken,    // the request failed; what arrived stays in `held`
    };
    End end = End::Complete;
    std::uint64_t gained = 0;  // bytes this attempt added
    bool fromStart = false;    // the answer was the whole archive, written from byte 0
    bool resumable = false;    // Broken, and asking again may bring the rest
    std::string failure;       // Broken: what failed, one line
};

// Asks for the rest of the archive when bytes are held under a validator ("Range" with
// "If-Range"), for all of it otherwise, and adds what arrives to `transfer.file`: a 206 whose
// Content-Range starts at the bytes held and ends at the announced length is appended, a 200
// is written from byte 0. `onRecord` gets, once the head has arrived and before any byte is
// written, the record to keep beside the file, or nothing when the answer cannot be
// continued later (no validator, or a length other than the announced one); `onRewound` is
// told, `held` still set, when the bytes held are given up for a 200; `onWritten` gets every
// block's size after it was written. No answer brings more than the announced length, nor than the
// signed size. Throws NotTheSignedArchive, before anything is written, for a 200 whose
// Content-Length is not the signed size, DiskError for a file error, and whatever the callbacks
// throw.
AttemptResult DownloadAttempt(
    ArchiveTransfer& transfer, const HttpsOptions& options,
    const std::function<void(const std::optional<ResumeRecord>&)>& onRecord,
    const std::function<void()>& onRewound, const std::function<void(std::size_t)>& onWritten);
