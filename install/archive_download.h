// The two requests made for each archive: the size probe and the download to a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "https_client.h"

// A "Content-Length" value: decimal digits only, nothing around them, within 64 bits.
std::optional<std::uint64_t> ParseContentLength(std::string_view value);

// The archive's size as the final answer's "Content-Length" announces it; the body is not
// read. Throws HttpsError, or std::runtime_error for an empty address or a missing or
// malformed length.
std::uint64_t ProbeArchiveSize(const std::string& url, const HttpsOptions& options);

// Streams the archive into `file`, created once the request is answered and replaced if it
// exists; `onWritten` gets the size of every block after it was written. Throws HttpsError for
// a failed request, a short body included, and std::runtime_error for a file error.
void DownloadArchive(const std::string& url, const std::filesystem::path& file,
                     const HttpsOptions& options,
                     const std::function<void(std::size_t)>& onWritten);
