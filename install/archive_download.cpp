#include "archive_download.h"

#include <algorithm>
#include <stdexcept>

#include "install_stage.h"
#include "output_file.h"

namespace {

// Ends an attempt whose answer does not continue what is held.
struct CannotContinue {};

struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t total = 0;
};

// "bytes FIRST-LAST/TOTAL", exactly; nothing for any other form ("*" included).
std::optional<ContentRange> ParseContentRange(std::string_view value) {
    constexpr std::string_view kUnit = "bytes ";
    if (value.substr(0, kUnit.size()) != kUnit) {
        return std::nullopt;
    }
    value.remove_prefix(kUnit.size());
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
        return std::nullopt;
    }
    const auto first = ParseContentLength(value.substr(0, dash));
    const auto last = ParseContentLength(value.substr(dash + 1, slash - dash - 1));
    const auto total = ParseContentLength(value.substr(slash + 1));
    if (!first || !last || !total || *first > *last || *last >= *total) {
        return std::nullopt;
    }
    return ContentRange{*first, *last, *total};
}

}  // namespace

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

AttemptResult DownloadAttempt(
    ArchiveTransfer& t, const HttpsOptions& options,
    const std::function<void(const std::optional<ResumeRecord>&)>& onRecord,
    const std::function<void()>& onRewound, const std::function<void(std::size_t)>& onWritten) {
    if (t.url.empty()) {
        throw std::runtime_error("no address for an archive");
    }
    std::optional<RangeRequest> range;
    if (t.held > 0 && !t.validator.empty()) {
        range = RangeRequest{t.held, t.validator};
    }
    // The most the file may hold: the announced length, and in a signed release its size.
    const std::uint64_t bound = std::min(t.announced, t.signedSize.value_or(t.announced));
    AttemptResult result;
    std::optional<OutputFile> out;
    std::string from = t.url;
    std::uint64_t limit = 0;  // of this answer's body
    bool overlong = false;
    const auto onHead = [&](const ResponseHead& head) {
        from = head.url;
        const std::optional<std::string> validator = ResumeValidator(head);
        const auto length = head.Header("Content-Length");
        std::optional<std::uint64_t> bodyLength;
        if (length) {
            bodyLength = ParseContentLength(*length);
        }
        const std::uint64_t lengthValue = bodyLength.value_or(0);
        if (head.status == 416) {
            throw CannotContinue{};
        }
        if (head.status == 206 && !range) {
            // Part of an archive nobody asked a part of: nothing to put it after.
            throw HttpsError("GET " + from + ": a partial answer to a request for the whole");
        }
        if (head.status == 206) {
            const auto header = head.Header("Content-Range");
            const auto part = header ? ParseContentRange(*header) : std::nullopt;
            // Only the rest of the very bytes held continues them: the same object, from the
            // byte after the last one held, to the end of the length announced.
            if (!part || part->first != t.held || part->total != t.announced ||
                part->last + 1 != part->total || part->total > bound ||
                (bodyLength && lengthValue != part->last - part->first + 1) || !validator ||
                *validator != t.validator) {
                throw CannotContinue{};
            }
            limit = part->total - t.held;
            out.emplace(t.file, OutputFile::Mode::Append);
            return;
        }
        if (t.signedSize && bodyLength && lengthValue != *t.signedSize) {
            throw NotTheSignedArchive(from + ": announces " + *length +
                                      " bytes, the signed release's archive has " +
                                      std::to_string(*t.signedSize));
        }
        result.fromStart = true;
        limit = std::min(bodyLength.value_or(t.announced), t.signedSize.value_or(kMaxArchiveSize));
        if (t.held > 0) {
            onRewound();
            t.held = 0;
        }
        // The old bytes go before the record names the new object: stopped in between, the
        // record would vouch for bytes of another one.
        out.emplace(t.file);
        const bool continuable = validator && bodyLength && lengthValue == t.announced;
        t.validator = continuable ? *validator : std::string();
        onRecord(continuable
                     ? std::optional<ResumeRecord>(ResumeRecord{t.url, t.announced, *validator})
                     : std::nullopt);
    };
    std::uint64_t received = 0;
    const auto onBlock = [&](const char* data, std::size_t size) {
        if (size > limit - received) {
            overlong = true;
            throw HttpsError("GET " + from + ": more than the " + std::to_string(limit) +
                             " bytes announced");
        }
        out->Write(data, size);
        received += size;
        t.held += size;
        result.gained += size;
        onWritten(size);
    };
    try {
        HttpsGetStream(t.url, options, onHead, onBlock, range);
    } catch (const CannotContinue&) {
        result.end = AttemptResult::End::Restart;
        return result;
    } catch (const HttpsError& e) {
        if (out) {
            // What arrived is kept for the next attempt; unwritten, it would be lost.
            out->Close();
        }
        result.end = AttemptResult::End::Broken;
        result.resumable = !overlong && !t.validator.empty();
        result.failure = e.what();
        return result;
    }
    // The client calls onHead before any block and whenever the request succeeds.
    out->Close();
    return result;
}
