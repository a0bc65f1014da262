#include "https_client.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "curl.h"
#include "proxy_settings.h"
#include "system_trust.h"
#include "trust_store.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBlockSize = 8192;
// libcurl's receive buffer. With 8192 bytes it took each TLS record (up to 16 KiB) in two
// reads; this takes a whole record at once, and the body still reaches onBlock in blocks of
// kBlockSize.
constexpr long kReceiveBufferSize = 64 << 10;
constexpr int kMaxRedirects = 10;
// How long one wait lasts at most before the state of the request is looked at again, while
// libcurl itself keeps the time (connecting, name resolution).
constexpr std::chrono::milliseconds kLongestWait{1000};

// The answer to a range that does not fit the server's copy.
constexpr long kRangeNotSatisfiable = 416;

bool IsFollowedRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
               return lower(x) == lower(y);
           });
}

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// libcurl takes a proxy from these itself; only when none is set do the system's settings count.
bool EnvironmentNamesProxy() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return true;
        }
    }
    return false;
}

// A user name or password in an address would go out as an Authorization header, and no
// request sends credentials; an address without them is handed on exactly as given.
std::string WithoutCredentials(const std::string& url) {
    const CurlUrl parsed(curl_url());
    if (!parsed) {
        throw HttpsError("GET: cannot start libcurl");
    }
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK) {
        // Not echoed: what cannot be parsed may still hold a password.
        throw HttpsError("GET: malformed address");
    }
    const auto has = [&](CURLUPart part) {
        char* text = nullptr;
        const bool found = curl_url_get(parsed.get(), part, &text, 0) == CURLUE_OK;
        curl_free(text);
        return found;
    };
    if (!has(CURLUPART_USER) && !has(CURLUPART_PASSWORD) && !has(CURLUPART_OPTIONS)) {
        return url;
    }
    for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
        curl_url_set(parsed.get(), part, nullptr, 0);
    }
    char* text = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        throw HttpsError("GET: malformed address");
    }
    const CurlText stripped(text);
    return stripped.get();
}

// The host an address names, as the server's certificate must name it: an IPv6 address without
// its brackets.
std::string HostOf(const std::string& url) {
    const CurlUrl parsed(curl_url());
    char* text = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_HOST, &text, 0) != CURLUE_OK) {
        return {};
    }
    const CurlText owned(text);
    std::string host = owned.get();
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return host;
}

// Only a libcurl built with Windows' SSPI can answer Negotiate or NTLM as the signed-in user;
// any other would send an empty user name.
bool CurlAnswersForTheUser() {
    return (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_SSPI) != 0;
}

// The address a Location names, relative to the one that answered. The answer was closed
// after its head, before libcurl would have worked it out; it is resolved here as libcurl does
// for a redirect it does not follow, and what cannot be parsed is handed on as given, for the
// next request to refuse.
std::string RedirectTarget(const std::string& from, const std::string& location) {
    const CurlUrl parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, from.c_str(), 0) != CURLUE_OK ||
        curl_url_set(parsed.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK) {
        return location;
    }
    char* text = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        return location;
    }
    const CurlText resolved(text);
    return resolved.get();
}

// Two lengths that disagree leave the end of the answer unknown.
bool HasConflictingLengths(const ResponseHead& head) {
    std::optional<std::string_view> first;
    for (const auto& [key, value] : head.headers) {
        if (!EqualsIgnoringCase(key, "Content-Length")) {
            continue;
        }
        if (first && *first != value) {
            return true;
        }
        first = value;
    }
    return false;
}

// True when a Content-Length of plain digits names more than `limit` bytes; libcurl refuses
// any other form by itself.
bool AnnouncesMoreThan(const ResponseHead& head, std::size_t limit) {
    const auto length = head.Header("Content-Length");
    if (!length || length->empty()) {
        return false;
    }
    std::size_t value = 0;
    for (char c : *length) {
        if (c < '0' || c > '9') {
            return false;
        }
        const auto digit = static_cast<std::size_t>(c - '0');
        if (digit > limit || value > (limit - digit) / 10) {
            return true;
        }
        value = value * 10 + digit;
    }
    return false;
}

// One request to one address: a single step of a redirect chain.
struct Exchange {
    CURL* curl = nullptr;
    const HttpsOptions* options = nullptr;
    bool readBody = true;
    bool rangeAsked = false;  // a 416 is then an answer for the caller, not a failure
    const std::function<void(const ResponseHead&)>* onHead = nullptr;
    const std::function<void(const char*, std::size_t)>* onBlock = nullptr;

    ResponseHead head;
    bool headComplete = false;
    bool deliverBody = false;       // the head is the final answer's
    bool stoppedOnPurpose = false;  // ended by us after the head, not a failure
    bool connected = false;
    bool timedOut = false;
    Clock::time_point lastData;
    std::exception_ptr callbackError;
    TrustedServer server;  // for the system's judgement of the server's certificate
    std::string trustError;
    std::string malformed;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    x.lastData = Clock::now();
    if (x.headComplete) {
        return length;  // trailers after a chunked body
    }
    const std::string_view line = Trim(std::string_view(data, length));
    if (line.substr(0, 5) == "HTTP/") {
        x.head.headers.clear();  // a new answer, after an informational one
        return length;
    }
    if (!line.empty()) {
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            x.head.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        }
        return length;
    }
    long status = 0;
    curl_easy_getinfo(x.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) {
        return length;
    }
    x.head.status = status;
    x.headComplete = true;
    if (HasConflictingLengths(x.head)) {
        x.malformed = "different Content-Length headers";
        return 0;
    }
    if (IsFollowedRedirect(status)) {
        // Only the head leads on. The body is never read: one that never ends, or that keeps
        // trickling in, would hold the request up for ever, counted against no limit.
        x.stoppedOnPurpose = true;
        return 0;
    }
    if (status == kRangeNotSatisfiable && x.rangeAsked) {
        x.stoppedOnPurpose = true;
        try {
            (*x.onHead)(x.head);
        } catch (...) {
            x.callbackError = std::current_exception();
        }
        return 0;
    }
    if (status < 200 || status > 299) {
        // A failure: its body is of no use, and waiting for it could only stall.
        x.stoppedOnPurpose = true;
        return 0;
    }
    x.deliverBody = true;
    try {
        (*x.onHead)(x.head);
    } catch (...) {
        x.callbackError = std::current_exception();
        return 0;
    }
    if (!x.readBody) {
        x.stoppedOnPurpose = true;
        return 0;
    }
    return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    x.lastData = Clock::now();
    if (!x.deliverBody) {
        return length;
    }
    try {
        for (size_t done = 0; done < length; done += kBlockSize) {
            (*x.onBlock)(data + done, std::min(kBlockSize, length - done));
        }
    } catch (...) {
        x.callbackError = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

// The connection, TLS included, is up: from here on the time-out limits each wait for data.
int OnConnected(void* user, char*, char*, int, int) {
    auto& x = *static_cast<Exchange*>(user);
    x.connected = true;
    x.lastData = Clock::now();
    return CURL_PREREQFUNC_OK;
}

CURLcode OnSslContext(CURL*, void* sslCtx, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    auto failure = SetUpSystemTrust(sslCtx, x.server);
    if (!failure && !x.options->extraCaFile.empty()) {
        failure = AddPemCertificates(sslCtx, x.options->extraCaFile);
    }
    if (failure) {
        x.trustError = *failure;
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

template <typename T>
void Set(CURL* curl, CURLoption option, T value) {
    if (const CURLcode code = curl_easy_setopt(curl, option, value); code != CURLE_OK) {
        throw HttpsError(std::string("cannot set up the request: ") + curl_easy_strerror(code));
    }
}

// Runs the transfer and keeps the time-out itself: libcurl looks at a progress callback only
// about once a second when nothing arrives, and it sees header bytes only as whole lines. Any
// byte the socket receives, the status line and headers included, restarts the wait.
CURLcode Perform(CURL* curl, Exchange& x) {
    const CurlMulti multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) {
        throw HttpsError("GET " + x.head.url + ": cannot start libcurl");
    }
    struct Removal {
        CURLM* multi;
        CURL* curl;
        ~Removal() { curl_multi_remove_handle(multi, curl); }
    } removal{multi.get(), curl};
    for (;;) {
        int running = 0;
        if (const CURLMcode code = curl_multi_perform(multi.get(), &running); code != CURLM_OK) {
            throw HttpsError("GET " + x.head.url + ": " + curl_multi_strerror(code));
        }
        if (running == 0) {
            break;
        }
        auto wait = kLongestWait;
        if (x.connected) {
            const auto left = x.lastData + x.options->timeout - Clock::now();
            if (left <= Clock::duration::zero()) {
                x.timedOut = true;
                return CURLE_OPERATION_TIMEDOUT;
            }
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(left));
        }
        int active = 0;
        if (const CURLMcode code =
                curl_multi_wait(multi.get(), nullptr, 0, static_cast<int>(wait.count()), &active);
            code != CURLM_OK) {
            throw HttpsError("GET " + x.head.url + ": " + curl_multi_strerror(code));
        }
        if (active > 0) {
            x.lastData = Clock::now();
        }
    }
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) {
            return message->data.result;
        }
    }
    return CURLE_OK;
}

struct Hop {
    ResponseHead head;
    std::string location;  // where a followed redirect leads
};

Hop RequestOnce(const std::string& address, const HttpsOptions& options, bool readBody,
                const std::function<void(const ResponseHead&)>& onHead,
                const std::function<void(const char*, std::size_t)>& onBlock,
                const std::optional<RangeRequest>& range) {
    const std::string url = WithoutCredentials(address);
    const CurlEasy handle = NewCurlEasy();
    if (!handle) {
        throw HttpsError("GET " + url + ": cannot start libcurl");
    }
    CURL* curl = handle.get();
    Exchange x;
    x.curl = curl;
    x.options = &options;
    x.readBody = readBody;
    x.onHead = &onHead;
    x.onBlock = &onBlock;
    x.rangeAsked = range.has_value();
    x.head.url = url;
    x.lastData = Clock::now();

    CurlSlist headers(curl_slist_append(nullptr, "Connection: close"));
    if (range) {
        // Sent on every hop of a redirect chain: the archive's copy is at its end.
        for (const std::string& line : {"Range: bytes=" + std::to_string(range->from) + "-",
                                        "If-Range: " + range->validator}) {
            curl_slist* longer = headers ? curl_slist_append(headers.get(), line.c_str()) : nullptr;
            if (!longer) {
                throw HttpsError("GET " + url + ": cannot start libcurl");
            }
            headers.release();
            headers.reset(longer);
        }
    }
    char errorText[CURL_ERROR_SIZE] = "";
    Set(curl, CURLOPT_URL, url.c_str());
    Set(curl, CURLOPT_PROTOCOLS_STR, "https");
    Set(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    Set(curl, CURLOPT_HTTPHEADER, headers.get());
    Set(curl, CURLOPT_FORBID_REUSE, 1L);
    Set(curl, CURLOPT_FRESH_CONNECT, 1L);
    Set(curl, CURLOPT_FOLLOWLOCATION, 0L);
    Set(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    Set(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    Set(curl, CURLOPT_NOSIGNAL, 1L);
    Set(curl, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    Set(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    Set(curl, CURLOPT_ERRORBUFFER, errorText);
    Set(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.timeout.count()));
    Set(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    Set(curl, CURLOPT_HEADERDATA, &x);
    Set(curl, CURLOPT_WRITEFUNCTION, OnBody);
    Set(curl, CURLOPT_WRITEDATA, &x);
    Set(curl, CURLOPT_PREREQFUNCTION, OnConnected);
    Set(curl, CURLOPT_PREREQDATA, &x);
    if (!options.extraCaFile.empty() || SystemTrustNeedsContext()) {
        x.server = {HostOf(url), options.timeout};
        Set(curl, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
        Set(curl, CURLOPT_SSL_CTX_DATA, &x);
    }
    if (!EnvironmentNamesProxy()) {
        if (const auto proxy = SystemHttpsProxy(url, options.timeout)) {
            Set(curl, CURLOPT_PROXY, proxy->proxy.c_str());
            Set(curl, CURLOPT_NOPROXY, proxy->noProxy.c_str());
            if (proxy->signedInUser && CurlAnswersForTheUser()) {
                // Empty credentials: Windows' SSPI answers the proxy's challenge as the
                // signed-in user. They are proxy credentials, so the CONNECT to the proxy
                // carries them, never a request to the server inside the tunnel.
                Set(curl, CURLOPT_PROXYAUTH,
                    static_cast<unsigned long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
                Set(curl, CURLOPT_PROXYUSERPWD, ":");
            }
        }
    }

    const CURLcode code = Perform(curl, x);
    const std::string what = "GET " + url + ": ";
    if (x.callbackError) {
        std::rethrow_exception(x.callbackError);
    }
    // A request that reached no server, or not the right one, may have taken a route that no
    // longer serves; the next one finds it again.
    if (!x.trustError.empty() || x.timedOut || (code != CURLE_OK && !x.stoppedOnPurpose) ||
        !x.headComplete) {
        ForgetSystemProxyRoutes();
    }
    if (!x.trustError.empty()) {
        throw HttpsError(what + x.trustError);
    }
    if (x.timedOut) {
        throw HttpsError(what + "no data from the server for " +
                         std::to_string(options.timeout.count()) + " ms");
    }
    if (!x.malformed.empty()) {
        throw HttpsError(what + "malformed answer: " + x.malformed);
    }
    if (code != CURLE_OK && !x.stoppedOnPurpose) {
        throw HttpsError(what + (*errorText ? errorText : curl_easy_strerror(code)));
    }
    if (!x.headComplete) {
        throw HttpsError(what + "no answer");
    }
    const long status = x.head.status;
    if (IsFollowedRedirect(status)) {
        const auto location = x.head.Header("Location");
        if (!location || location->empty()) {
            throw HttpsError(what + "redirect " + std::to_string(status) + " without a Location");
        }
        return {std::move(x.head), RedirectTarget(url, *location)};
    }
    if ((status < 200 || status > 299) && !(status == kRangeNotSatisfiable && x.rangeAsked)) {
        throw HttpsError(what + "HTTP status " + std::to_string(status), status);
    }
    return {std::move(x.head), {}};
}

ResponseHead Request(const std::string& url, const HttpsOptions& options, bool readBody,
                     const std::function<void(const ResponseHead&)>& onHead,
                     const std::function<void(const char*, std::size_t)>& onBlock,
                     const std::optional<RangeRequest>& range = std::nullopt) {
    const std::string first = WithoutCredentials(url);
    std::string current = first;
    for (int followed = 0;; ++followed) {
        Hop hop = RequestOnce(current, options, readBody, onHead, onBlock, range);
        if (hop.location.empty()) {
            return std::move(hop.head);
        }
        if (followed == kMaxRedirects) {
            throw HttpsError("GET " + first + ": more than " + std::to_string(kMaxRedirects) +
                             " redirects");
        }
        current = std::move(hop.location);
    }
}

}  // namespace

std::optional<std::string> ResponseHead::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::string HttpsGet(const std::string& url, const HttpsOptions& options, std::size_t maxBody) {
    std::string body;
    std::string from;
    const auto tooLong = [&] {
        return HttpsError("GET " + from + ": answer longer than " + std::to_string(maxBody) +
                          " bytes");
    };
    Request(
        url, options, true,
        [&](const ResponseHead& head) {
            from = head.url;
            if (AnnouncesMoreThan(head, maxBody)) {
                throw tooLong();
            }
        },
        [&](const char* data, std::size_t size) {
            if (size > maxBody - body.size()) {
                throw tooLong();
            }
            body.append(data, size);
        });
    return body;
}

ResponseHead HttpsGetHead(const std::string& url, const HttpsOptions& options) {
    return Request(
        url, options, false, [](const ResponseHead&) {}, [](const char*, std::size_t) {});
}

void HttpsGetStream(const std::string& url, const HttpsOptions& options,
                    const std::function<void(const ResponseHead&)>& onHead,
                    const std::function<void(const char*, std::size_t)>& onBlock,
                    const std::optional<RangeRequest>& range) {
    if (range) {
        const std::string& v = range->validator;
        // It goes out as a header line: a line break in it would add headers of its own.
        if (v.empty() ||
            std::any_of(v.begin(), v.end(), [](char c) { return c < 0x20 || c > 0x7e; })) {
            throw HttpsError("GET " + url + ": an If-Range validator that is not printable ASCII");
        }
    }
    Request(url, options, true, onHead, onBlock, range);
}
