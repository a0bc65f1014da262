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
constexpr int kMaxRedirects = 10;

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

// One request to one address: a single step of a redirect chain.
struct Exchange {
    CURL* curl = nullptr;
    const HttpsOptions* options = nullptr;
    bool readBody = true;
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
    std::string trustError;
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
    if (IsFollowedRedirect(status)) {
        // libcurl works out the Location only once the answer is complete; its body is dropped.
        return length;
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

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& x = *static_cast<Exchange*>(user);
    if (x.connected && Clock::now() - x.lastData >= x.options->timeout) {
        x.timedOut = true;
        return 1;
    }
    return 0;
}

CURLcode OnSslContext(CURL*, void* sslCtx, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    auto failure = AddSystemTrustAnchors(sslCtx);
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

struct Hop {
    ResponseHead head;
    std::string location;  // where a followed redirect leads
};

Hop RequestOnce(const std::string& url, const HttpsOptions& options, bool readBody,
                const std::function<void(const ResponseHead&)>& onHead,
                const std::function<void(const char*, std::size_t)>& onBlock) {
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
    x.head.url = url;
    x.lastData = Clock::now();

    const CurlSlist headers(curl_slist_append(nullptr, "Connection: close"));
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
    Set(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kBlockSize));
    Set(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    Set(curl, CURLOPT_ERRORBUFFER, errorText);
    Set(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.timeout.count()));
    Set(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    Set(curl, CURLOPT_HEADERDATA, &x);
    Set(curl, CURLOPT_WRITEFUNCTION, OnBody);
    Set(curl, CURLOPT_WRITEDATA, &x);
    Set(curl, CURLOPT_PREREQFUNCTION, OnConnected);
    Set(curl, CURLOPT_PREREQDATA, &x);
    Set(curl, CURLOPT_NOPROGRESS, 0L);
    Set(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    Set(curl, CURLOPT_XFERINFODATA, &x);
    if (SystemTrustUsesNativeStore()) {
        Set(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    }
    if (!options.extraCaFile.empty() || SystemTrustNeedsAnchors()) {
        Set(curl, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
        Set(curl, CURLOPT_SSL_CTX_DATA, &x);
    }
    if (!EnvironmentNamesProxy()) {
        if (const auto proxy = SystemHttpsProxy()) {
            Set(curl, CURLOPT_PROXY, proxy->proxy.c_str());
            Set(curl, CURLOPT_NOPROXY, proxy->noProxy.c_str());
        }
    }

    const CURLcode code = curl_easy_perform(curl);
    const std::string what = "GET " + url + ": ";
    if (x.callbackError) {
        std::rethrow_exception(x.callbackError);
    }
    if (!x.trustError.empty()) {
        throw HttpsError(what + x.trustError);
    }
    if (x.timedOut) {
        throw HttpsError(what + "no data from the server for " +
                         std::to_string(options.timeout.count()) + " ms");
    }
    if (code != CURLE_OK && !x.stoppedOnPurpose) {
        throw HttpsError(what + (*errorText ? errorText : curl_easy_strerror(code)));
    }
    if (!x.headComplete) {
        throw HttpsError(what + "no answer");
    }
    const long status = x.head.status;
    if (IsFollowedRedirect(status)) {
        char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        if (!location) {
            throw HttpsError(what + "redirect " + std::to_string(status) + " without a Location");
        }
        return {std::move(x.head), location};
    }
    if (status < 200 || status > 299) {
        throw HttpsError(what + "HTTP status " + std::to_string(status));
    }
    return {std::move(x.head), {}};
}

ResponseHead Request(const std::string& url, const HttpsOptions& options, bool readBody,
                     const std::function<void(const ResponseHead&)>& onHead,
                     const std::function<void(const char*, std::size_t)>& onBlock) {
    std::string current = url;
    for (int followed = 0;; ++followed) {
        Hop hop = RequestOnce(current, options, readBody, onHead, onBlock);
        if (hop.location.empty()) {
            return std::move(hop.head);
        }
        if (followed == kMaxRedirects) {
            throw HttpsError("GET " + url + ": more than " + std::to_string(kMaxRedirects) +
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

std::string HttpsGet(const std::string& url, const HttpsOptions& options) {
    std::string body;
    Request(
        url, options, true, [](const ResponseHead&) {},
        [&body](const char* data, std::size_t size) { body.append(data, size); });
    return body;
}

ResponseHead HttpsGetHead(const std::string& url, const HttpsOptions& options) {
    return Request(
        url, options, false, [](const ResponseHead&) {}, [](const char*, std::size_t) {});
}

void HttpsGetStream(const std::string& url, const HttpsOptions& options,
                    const std::function<void(const ResponseHead&)>& onHead,
                    const std::function<void(const char*, std::size_t)>& onBlock) {
    Request(url, options, true, onHead, onBlock);
}
