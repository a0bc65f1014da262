// The two requests made for each archive: the size probe and the download to a file.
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

// The largest size, of one archive or of a plan's sum, that the window's gauge can take as its
// range (a signed 64-bit number).
inline constexpr std::uint64_t kMaxArchiveSize = std::numeric_limits<std::int64_t>::max();

// A "Content-Length" value: decimal digits only, nothing around them, at most kMaxArchiveSize.
std::optional<std::uint64_t> ParseContentLength(std::string_view value);

// The archive's size as the final answer's "Content-Length" announces it; the body is not
// read. Throws HttpsError, or std::runtime_error for an empty address or a missing or
// malformed length, one above kMaxArchiveSize included.
std::uint64_t ProbeArchiveSize(const std::string& url, const HttpsOptions& options);

// Streams the archive into `file`, created once the request is answered and replaced if it
// exists; `onWritten` gets the size of every block after it was written. An answer may not
// bring more bytes than its own Content-Length, or without one than `announced` (what the
// probe found), so a server that never stops cannot fill the disk. Throws HttpsError for a
// failed request, a short or overlong body included, and DiskError for a file error.
void DownloadArchive(const std::string& url, const std::filesystem::path& file,
                     const HttpsOptions& options, std::uint64_t announced,
                     const std::function<void(std::size_t)>& onWritten);
