// Faults the local update service can be told to inject into its answers for a path, for a
// number of requests or for good, and their form on the control address.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class FaultKind {
    Status,        // answer `code` with a short body
    Redirect,      // answer `code` (301, 302, 303, 307, 308, ...) with Location `to`
    StallHeaders,  // wait `delay` before sending anything, then answer normally
    StallBody,     // send the head and `bytes` of the body, wait `delay`, send the rest
    Truncate,      // announce the full length, send `bytes` of the body, close
    NoLength,      // send the body without Content-Length and close after it
    BadLength,     // send "Content-Length: " with `to` ("many" if empty) and the body
    Trickle,       // send the body `bytes` at a time, waiting `delay` before each piece
    TrickleHead,   // send the status line and headers `bytes` at a time, `delay` before each
    Endless,       // send a body without Content-Length that never ends
    RedirectBody,  // answer `code` with Location `to` and a body that never ends
    EndlessHead,   // a status line with `code`, then header lines that never end; for a
                   // code below 200, informational answers that never end
    TwoLengths,    // send the right Content-Length and a second one, named in lower case, with
                   // `to` (length + 1 if empty)
    Drop,          // close the connection without any answer
    // For a request that asks for a range (an archive's answers carry a strong ETag):
    IgnoreRange,       // answer 200 with the whole body, as a server without ranges does
    WrongRange,        // answer 206 with the range asked for, but with "Content-Range: `to`"
                       // (when empty, a range that starts one byte later than asked)
    Unsatisfiable,     // answer 416
    NoValidator,       // answer without ETag and Last-Modified
    LastModifiedOnly,  // answer with Last-Modified and no ETag
    WeakValidator,     // answer with a weak ETag (W/"...") and no Last-Modified
    OtherValidator,    // answer a range with 206 whatever If-Range says, under another ETag,
                       // as a server whose copy changed and that does not look at If-Range
};

struct Fault {
    Fault(FaultKind kind = FaultKind::Status, int code = 500, std::string to = {})
        : kind(kind), code(code), to(std::move(to)) {}

    FaultKind kind;
    int code;
    std::string to;
    std::chrono::milliseconds delay{0};
    std::optional<std::size_t> bytes;  // bytes for StallBody, Truncate, Trickle and TrickleHead
    int times = -1;                    // requests it spoils; -1 for good
};

// A fault from the control address's query values: kind (status, redirect, stall-headers,
// stall-body, truncate, no-length, bad-length, trickle, trickle-head, endless,
// redirect-body, endless-head, two-lengths, drop, ignore-range, wrong-range, unsatisfiable,
// no-validator, last-modified-only, weak-validator, other-validator), code, to, ms, bytes, times.
// Throws std::invalid_argument on an unknown kind or a value that is not a number.
Fault FaultFromQuery(const std::map<std::string, std::string>& query);

// The faults in force, by path; the first one added for a path is used up first.
class FaultTable {
  public:
    void Add(const std::string& path, Fault fault);
    void Clear();
    // The fault for this request, counting it against its `times`.
    std::optional<Fault> Take(const std::string& path);

  private:
    std::mutex m_mutex;
    std::map<std::string, std::vector<Fault>> m_faults;
};
