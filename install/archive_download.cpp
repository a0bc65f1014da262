/*
 * Asks a server for an archive's size and streams the archive to disk under a byte limit. The size
 * from ProbeArchiveSize is meant to be passed to DownloadArchive as the limit for answers that
 * give no usable length of their own. Both read that header through ParseContentLength, but the
 * probe fails on a malformed value where the download falls back.
 */
#include "archive_download.h"

#include <stdexcept>

#include "output_file.h"

std::optional<std::uint64_t> ParseContentLength(std::string_view value) {
    if (value.empty()) {
        return std::nullopt;
    }
    constexpr std::uint64_t kMax = kMaxArchiveSize;
    std::uint64_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the sum cannot overflow. With 922337203685477580 read so
        // far, a final 7 gives exactly kMax and passes, while an 8 is refused.
        if (length > (kMax - digit) / 10) {
            return std::nullopt;
        }
        length = length * 10 + digit;
    }
    return length;
}

std::uint64_t ProbeArchiveSize(const std::string& url, const HttpsOptions& options) {
    if (url.empty()) {
        throw std::runtime_error("no address for an archive");
    }
    const ResponseHead head = HttpsGetHead(url, options);
    const std::optional<std::string> header = head.Header("Content-Length");
    if (!header) {
        throw std::runtime_error(head.url + ": no Content-Length");
    }
    const std::optional<std::uint64_t> length = ParseContentLength(*header);
    if (!length) {
        throw std::runtime_error(head.url + ": Content-Length is not a whole number up to " +
                                 std::to_string(kMaxArchiveSize) + ": " + *header);
    }
    return *length;
}

void DownloadArchive(const std::string& url, const std::filesystem::path& file,
                     const HttpsOptions& options, std::uint64_t announced,
                     const std::function<void(std::size_t)>& onWritten) {
    if (url.empty()) {
        throw std::runtime_error("no address for an archive");
    }
    // Empty until the head arrives, so a request that fails earlier leaves an existing file
    // untouched.
    std::optional<OutputFile> out;
    std::string from;
    std::uint64_t limit = announced;
    std::uint64_t received = 0;
    HttpsGetStream(
        url, options,
        [&](const ResponseHead& head) {
            from = head.url;
            if (const auto header = head.Header("Content-Length")) {
                limit = ParseContentLength(*header).value_or(announced);
            }
            out.emplace(file);
        },
        [&](const char* data, std::size_t size) {
            // Since received never exceeds limit, the subtraction cannot wrap. With a limit of 100
            // and 90 received, a block of 11 is refused whole, before any of it is written.
            if (size > limit - received) {
                throw HttpsError("GET " + from + ": more than the " + std::to_string(limit) +
                                 " bytes announced");
            }
            received += size;
            out->Write(data, size);
            onWritten(size);
        });
    // The client calls onHead before any block and whenever the request succeeds.
    out->Close();
}
