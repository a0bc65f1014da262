// GET requests over verified HTTPS, as every request of the updater makes them: the server's
// certificate and host name checked against the system trust store (plus an optional extra CA
// file), HTTP/1.1 with a connection of its own, no compression asked for, only 301, 302, 303
// and 307 followed (at most 10 times, https only, each redirect closed after its head with its
// body unread), credentials in an address dropped rather than sent, and a time-out on
// connecting and on each wait for data rather than on the whole request: every byte that
// arrives, header bytes included, starts the wait anew. Heads are bounded too: libcurl refuses
// one of more than 300 KiB, informational answers before it counted. Every call blocks its
// thread until it ends.
#pragma once

#include <build_settings.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct HttpsOptions {
    // PEM certificates trusted besides the system store; empty for none.
    std::string extraCaFile = build_settings::kExtraCaFile;
    // Limits connecting (TLS handshake included) and every single wait for data.
    std::chrono::milliseconds timeout{30000};
};

// Any failed request: no connection, failed verification, a time-out, a malformed or short
// answer (two different Content-Length headers included), a final status outside 200 to 299,
// too many redirects. what() is one line saying
// what failed, fit for standard output.
class HttpsError : public std::runtime_error {
  public:
    explicit HttpsError(const std::string& what, long status = 0)
        : std::runtime_error(what), m_status(status) {}

    // The final status when it was outside 200 to 299, else 0: some callers tell an address
    // that is not there from one that cannot be reached.
    long status() const { return m_status; }

  private:
    long m_status;
};

// The status line and headers of the final answer.
struct ResponseHead {
    long status = 0;
    std::string url;  // the address that gave the final answer, after redirects
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received

    // The value of the first header of that name, compared without regard to case.
    std::optional<std::string> Header(std::string_view name) const;
};

// The whole body of the final answer. One longer than `maxBody` bytes fails as soon as its
// announced length or its bytes show it, so an answer that never ends cannot fill memory.
std::string HttpsGet(const std::string& url, const HttpsOptions& options,
                     std::size_t maxBody = std::numeric_limits<std::size_t>::max());

// The final answer's head; the connection is closed right after it, the body is not read.
ResponseHead HttpsGetHead(const std::string& url, const HttpsOptions& options);

// A request for the rest of an archive already partly held: the bytes from `from` on, sent as
// "Range: bytes=FROM-" with "If-Range: VALIDATOR", so that a server whose copy changed since
// `validator` (a strong ETag or a Last-Modified date, as the server sent it) answers 200 with
// the whole of it instead. A validator holding anything but printable ASCII is refused.
struct RangeRequest {
    std::uint64_t from = 0;
    std::string validator;
};

// Calls `onHead` once with the final answer's head, then `onBlock` with the body in blocks of
// at most 8192 bytes. An exception thrown by either callback ends the transfer and propagates
// out of this call; a failure after `onHead` throws HttpsError as usual. With `range`, the
// caller reads the answer's status and Content-Range: 206 for the rest, 200 for the whole; a
// final 416 (the range no longer fits the server's copy) also reaches `onHead`, its body
// unread, and ends the call without a failure. Without `range`, nothing is sent beyond what
// every request sends.
void HttpsGetStream(const std::string& url, const HttpsOptions& options,
                    const std::function<void(const ResponseHead&)>& onHead,
                    const std::function<void(const char*, std::size_t)>& onBlock,
                    const std::optional<RangeRequest>& range = std::nullopt);
