#include "https_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <optional>

#include "environment_variable.h"
#include "local_service.h"
#include "loopback_proxy.h"
#include "loopback_socket.h"
#include "temp_dir.h"
#include "test_certs.h"
#include "time_scale.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// `timeout` as a quiet machine needs it; slow builds stretch it.
HttpsOptions Trusting(std::chrono::milliseconds timeout = 5000ms) {
    return {TestCertificate("ca.pem"), Scaled(timeout)};
}

class HttpsClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(root.path() / "file", "the body\n");
        WriteFile(root.path() / "target", "redirected\n");
    }

    LocalService& Service(const std::string& cert = "server") {
        service = std::make_unique<LocalService>(LocalService::Config{
            root.path(), TestCertificate(cert + ".pem"), TestCertificate(cert + ".key"), 0});
        return *service;
    }

    std::string Url(const std::string& path) { return service->base() + path; }

    // Runs `request`, which must end by itself. Should it still run at a limit far beyond any
    // sound ending, the service is stopped, which breaks the connection and so ends it, and a
    // fresh one is started for the cases after.
    void RunToItsEnd(const std::function<void()>& request) {
        auto done = std::async(std::launch::async, request);
        if (done.wait_for(Scaled(30s)) != std::future_status::ready) {
            ADD_FAILURE() << "the request was still running";
            service.reset();
            done.wait();  // its failure on the broken connection tells nothing more
            Service();
            return;
        }
        done.get();
    }

    TempDir root;
    std::unique_ptr<LocalService> service;
};

// The description of the failure, which must fit on one line of standard output.
std::string FailureOf(const std::function<void()>& request) {
    try {
        request();
    } catch (const HttpsError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        EXPECT_FALSE(what.empty());
        return what;
    }
    ADD_FAILURE() << "the request succeeded";
    return {};
}

}  // namespace

TEST_F(HttpsClientTest, VerifiesCertificateAndHostName) {
    const struct {
        const char* cert;
        const char* host;
        bool trustTestCa;
        bool succeeds;
    } cases[] = {
        {"server", "localhost", true, true},     {"server", "127.0.0.1", true, true},
        {"server", "localhost", false, false},  // the test CA is in no system store
        {"untrusted", "localhost", true, false}, {"other-host", "localhost", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + " at " + c.host);
        Service(c.cert);
        const std::string url =
            "https://" + std::string(c.host) + ":" + std::to_string(service->port()) + "/file";
        HttpsOptions options = Trusting();
        if (!c.trustTestCa) {
            options.extraCaFile.clear();
        }
        if (c.succeeds) {
            EXPECT_EQ(HttpsGet(url, options), "the body\n");
        } else {
            FailureOf([&] { HttpsGet(url, options); });
        }
    }
}

TEST_F(HttpsClientTest, UnreadableExtraCaFileFailsNamingIt) {
    Service();
    const HttpsOptions options{(root.path() / "missing.pem").string(), Scaled(5000ms)};
    EXPECT_NE(FailureOf([&] { HttpsGet(Url("/file"), options); }).find("missing.pem"),
              std::string::npos);
}

TEST_F(HttpsClientTest, SendsOnlyStandardHeadersAndAsksToClose) {
    Service();
    HttpsGet(Url("/file"), Trusting());
    const auto requests = service->Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& head = requests[0].head;
    EXPECT_EQ(head.rfind("GET /file HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nConnection: close\r\n"), std::string::npos) << head;
    for (const char* absent : {"Accept-Encoding", "TE:", "Cookie", "Authorization", "Upgrade"}) {
        EXPECT_EQ(head.find(absent), std::string::npos) << absent << " in " << head;
    }
}

TEST_F(HttpsClientTest, FinalStatusMustBeSuccess) {
    const struct {
        int code;
        bool succeeds;
    } cases[] = {{200, true},  {203, true},  {299, true}, {304, false},
                 {404, false}, {500, false}, {503, false}};
    Service();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        service->ClearFaults();
        if (c.code != 200) {
            service->AddFault("/file", {FaultKind::Status, c.code});
        }
        if (c.succeeds) {
            EXPECT_NO_THROW(HttpsGet(Url("/file"), Trusting()));
        } else {
            EXPECT_NE(
                FailureOf([&] { HttpsGet(Url("/file"), Trusting()); }).find(std::to_string(c.code)),
                std::string::npos);
        }
    }
}

TEST_F(HttpsClientTest, FollowsOnlyTheFourRedirectStatuses) {
    const struct {
        int code;
        bool followed;
    } cases[] = {{301, true},  {302, true},  {303, true}, {307, true},
                 {308, false}, {300, false}, {305, false}};
    Service();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        for (const std::string& to : {std::string("/target"), Url("/target")}) {
            service->ClearFaults();
            service->AddFault("/file", {FaultKind::Redirect, c.code, to});
            if (c.followed) {
                EXPECT_EQ(HttpsGet(Url("/file"), Trusting()), "redirected\n");
                EXPECT_EQ(HttpsGetHead(Url("/file"), Trusting()).url, Url("/target"));
            } else {
                FailureOf([&] { HttpsGet(Url("/file"), Trusting()); });
            }
        }
    }
}

// The redirect's body never ends: under a cap it would not count against, and with a time-out
// its bytes never let expire, only closing the answer after its head ends the request. Each
// request stands for its answer: the body of the final one, or the address that gave it.
TEST_F(HttpsClientTest, ARedirectIsClosedAfterItsHead) {
    const struct {
        const char* name;
        std::string (*request)(const std::string& url);
        bool givesAddress;
    } requests[] = {
        {"HttpsGet under a cap",
         [](const std::string& url) { return HttpsGet(url, Trusting(), 1024 * 1024); }, false},
        {"HttpsGetHead under a time-out",
         [](const std::string& url) { return HttpsGetHead(url, Trusting(2000ms)).url; }, true},
    };
    Service();
    for (int code : {301, 302, 303, 307}) {
        for (const auto& r : requests) {
            SCOPED_TRACE(std::to_string(code) + ", " + r.name);
            service->ClearFaults();
            service->AddFault("/file", {FaultKind::RedirectBody, code, "/target"});
            const std::string url = Url("/file");
            std::string answer;
            RunToItsEnd([&] { answer = r.request(url); });
            EXPECT_EQ(answer, r.givesAddress ? Url("/target") : "redirected\n");
        }
    }
}

// Every head must end too, a redirect's or an informational answer's as well as the final one's.
TEST_F(HttpsClientTest, AHeadThatNeverEndsFails) {
    const struct {
        int code;
        const char* name;
    } cases[] = {{302, "header lines of a redirect"},
                 {200, "header lines of a success"},
                 {100, "informational answers"}};
    Service();
    for (const auto& c : cases) {
        for (bool head : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (head ? ", HttpsGetHead" : ", HttpsGet"));
            service->ClearFaults();
            service->AddFault("/file", {FaultKind::EndlessHead, c.code});
            const std::string url = Url("/file");
            RunToItsEnd([&] {
                FailureOf([&] {
                    head ? (void)HttpsGetHead(url, Trusting(2000ms))
                         : (void)HttpsGet(url, Trusting(), 1024 * 1024);
                });
            });
        }
    }
}

TEST_F(HttpsClientTest, FollowsAtMostTenRedirects) {
    Service();
    for (int hops : {10, 11}) {
        SCOPED_TRACE(hops);
        service->ClearFaults();
        for (int i = 0; i < hops; ++i) {
            const std::string next = i + 1 == hops ? "/target" : "/hop" + std::to_string(i + 1);
            service->AddFault("/hop" + std::to_string(i), {FaultKind::Redirect, 302, next});
        }
        if (hops == 10) {
            EXPECT_EQ(HttpsGet(Url("/hop0"), Trusting()), "redirected\n");
        } else {
            FailureOf([&] { HttpsGet(Url("/hop0"), Trusting()); });
        }
    }
}

TEST_F(HttpsClientTest, NeverLeavesHttps) {
    Service();
    const std::string plain = "http://localhost:" + std::to_string(service->port()) + "/target";
    service->AddFault("/file", {FaultKind::Redirect, 302, plain});
    FailureOf([&] { HttpsGet(Url("/file"), Trusting()); });
    FailureOf([&] { HttpsGet(plain, Trusting()); });
    // The plain address is refused before anything is sent to it.
    EXPECT_EQ(service->Requests().size(), 1u);
}

TEST_F(HttpsClientTest, AnswerEndingEarlyOrMalformedFails) {
    const struct {
        FaultKind kind;
        bool succeeds;
        const char* name;
    } cases[] = {
        {FaultKind::Truncate, false, "truncated body"},
        {FaultKind::Drop, false, "no answer at all"},
        {FaultKind::BadLength, false, "non-numeric Content-Length"},
        {FaultKind::NoLength, true, "no Content-Length: read to the close"},
    };
    Service();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->ClearFaults();
        service->AddFault("/file", {c.kind});
        if (c.succeeds) {
            EXPECT_EQ(HttpsGet(Url("/file"), Trusting()), "the body\n");
        } else {
            FailureOf([&] { HttpsGet(Url("/file"), Trusting()); });
        }
    }
}

TEST_F(HttpsClientTest, RefusedConnectionFails) {
    Service();
    const std::string url = Url("/file");
    service.reset();
    FailureOf([&] { HttpsGet(url, Trusting()); });
}

// The stall lasts far longer than the time-out: failing well before its end shows that the
// time-out, not the server, ended the request.
TEST_F(HttpsClientTest, StallFailsAfterTheTimeout) {
    const struct {
        FaultKind kind;
        const char* name;
    } cases[] = {{FaultKind::StallHeaders, "before the headers"},
                 {FaultKind::StallBody, "in the body"}};
    Service();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->ClearFaults();
        Fault stall{c.kind};
        stall.delay = Scaled(20s);
        service->AddFault("/file", stall);
        const auto start = Clock::now();
        const std::string what = FailureOf([&] { HttpsGet(Url("/file"), Trusting(1000ms)); });
        const auto elapsed = Clock::now() - start;
        EXPECT_GE(elapsed, Scaled(1000ms));
        EXPECT_LT(elapsed, stall.delay);
        EXPECT_NE(what.find("no data"), std::string::npos) << what;
    }
}

// A peer that accepts the connection but never completes the TLS handshake.
TEST(HttpsClient, HandshakeCountsAsConnecting) {
    std::uint16_t port = 0;
    const SocketHandle listener = ListenOnLoopback(0, port);
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
    const auto start = Clock::now();
    FailureOf([&] { HttpsGet(url, Trusting(1000ms)); });
    EXPECT_LT(Clock::now() - start, Scaled(10s));
    CloseSocket(listener);
}

// Each piece comes well within the time-out, the whole answer well after it (32 or about 50
// pieces, a tenth of the time-out apart). In the head, one
// line alone ("Content-Type: application/octet-stream") takes twice the time-out to arrive, so
// a wait restarted only by whole lines would end the request.
TEST_F(HttpsClientTest, SlowTrickleLongerThanTheTimeoutIsReadToItsEnd) {
    const struct {
        FaultKind kind;
        std::size_t bytes;
        const char* name;
    } cases[] = {{FaultKind::Trickle, 1, "the body"}, {FaultKind::TrickleHead, 2, "the head"}};
    const std::string body = "a body of thirty-two bytes, slow";
    WriteFile(root.path() / "file", body);
    Service();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->ClearFaults();
        Fault trickle{c.kind};
        trickle.delay = Scaled(40ms);
        trickle.bytes = c.bytes;
        service->AddFault("/file", trickle);
        const auto start = Clock::now();
        EXPECT_EQ(HttpsGet(Url("/file"), Trusting(400ms)), body);
        EXPECT_GT(Clock::now() - start, Scaled(400ms));  // else the trickle proved nothing
    }
}

TEST_F(HttpsClientTest, StreamsTheFinalAnswerInBlocksOfAtMost8192Bytes) {
    std::string big(100000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>(i * 7919 % 251);
    }
    WriteFile(root.path() / "big.zip", big);
    Service();
    service->AddFault("/file", {FaultKind::Redirect, 307, "/big.zip"});

    std::vector<ResponseHead> heads;
    std::string received;
    std::size_t largest = 0;
    HttpsGetStream(
        Url("/file"), Trusting(), [&](const ResponseHead& head) { heads.push_back(head); },
        [&](const char* data, std::size_t size) {
            EXPECT_EQ(heads.size(), 1u) << "a block before the head";
            largest = std::max(largest, size);
            received.append(data, size);
        });
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].status, 200);
    EXPECT_EQ(heads[0].url, Url("/big.zip"));
    EXPECT_EQ(heads[0].Header("content-LENGTH"), std::to_string(big.size()));
    EXPECT_EQ(received, big);
    EXPECT_LE(largest, 8192u);
}

TEST_F(HttpsClientTest, CallbackExceptionEndsTheTransferAndPropagates) {
    struct Stop {};
    Service();
    EXPECT_THROW(HttpsGetStream(
                     Url("/file"), Trusting(), [](const ResponseHead&) { throw Stop{}; },
                     [](const char*, std::size_t) { ADD_FAILURE() << "body after the throw"; }),
                 Stop);
    EXPECT_THROW(HttpsGetStream(
                     Url("/file"), Trusting(), [](const ResponseHead&) {},
                     [](const char*, std::size_t) { throw Stop{}; }),
                 Stop);
}

TEST_F(HttpsClientTest, HeadReturnsWithoutReadingTheBody) {
    Service();
    Fault stall{FaultKind::StallBody};
    stall.delay = Scaled(20s);
    service->AddFault("/file", stall);
    const auto start = Clock::now();
    // A time-out longer than the stall: waiting for the body would succeed, but only late.
    const ResponseHead head = HttpsGetHead(Url("/file"), Trusting(60s));
    EXPECT_LT(Clock::now() - start, stall.delay);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("Content-Length"), "9");
    EXPECT_EQ(head.Header("X-Missing"), std::nullopt);
}

// libcurl takes the proxy from the environment and tunnels through it. One that cannot be
// reached fails the request, and so does one that asks who is asking: no credentials are sent,
// and the request ends by itself. Either way the service sees nothing.
TEST_F(HttpsClientTest, UsesTheProxyFromTheEnvironment) {
    Service();
    LoopbackProxy tunnel({});
    LoopbackProxy demanding({"", true});
    const struct {
        const char* name;
        std::string proxy;
        const char* failure;  // a part of the failure's description; null when it succeeds
    } cases[] = {
        {"a proxy that tunnels", "http://" + tunnel.address(), nullptr},
        {"a proxy that asks for credentials", "http://" + demanding.address(), "407"},
        {"a proxy nobody answers at", "http://127.0.0.1:1", ""},
    };
    UnsetEnv("no_proxy");
    UnsetEnv("NO_PROXY");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct ProxyVariable {
            explicit ProxyVariable(const std::string& value) { SetEnv("https_proxy", value); }
            ~ProxyVariable() { UnsetEnv("https_proxy"); }
        } variable(c.proxy);
        const std::size_t before = service->Requests().size();
        if (!c.failure) {
            EXPECT_EQ(HttpsGet(Url("/file"), Trusting()), "the body\n");
            const auto heads = tunnel.Heads();
            ASSERT_FALSE(heads.empty());
            EXPECT_EQ(heads.back().rfind("CONNECT " + service->host() + " HTTP/1.1\r\n", 0), 0u)
                << heads.back();
            EXPECT_EQ(heads.back().find("Authorization"), std::string::npos) << heads.back();
            const auto requests = service->Requests();
            ASSERT_EQ(requests.size(), before + 1);
            EXPECT_EQ(requests.back().head.find("Authorization"), std::string::npos)
                << requests.back().head;
            continue;
        }
        std::string what;
        RunToItsEnd([&] { what = FailureOf([&] { HttpsGet(Url("/file"), Trusting()); }); });
        EXPECT_NE(what.find(c.failure), std::string::npos) << what;
        EXPECT_EQ(service->Requests().size(), before);
    }
    for (const std::string& head : demanding.Heads()) {
        EXPECT_EQ(head.find("Proxy-Authorization"), std::string::npos) << head;
    }
}

TEST_F(HttpsClientTest, CredentialsInAnAddressAreNeverSent) {
    Service();
    const std::string withCredentials =
        "https://user:secret@localhost:" + std::to_string(service->port());
    const struct {
        const char* name;
        std::string url;
        std::optional<Fault> fault;
    } cases[] = {
        {"in the address", withCredentials + "/file", std::nullopt},
        {"a user alone", "https://user@localhost:" + std::to_string(service->port()) + "/file",
         std::nullopt},
        {"in a redirect", Url("/hop"), Fault{FaultKind::Redirect, 302, withCredentials + "/file"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->ClearFaults();
        if (c.fault) {
            service->AddFault("/hop", *c.fault);
        }
        const std::size_t before = service->Requests().size();
        EXPECT_EQ(HttpsGet(c.url, Trusting()), "the body\n");
        EXPECT_EQ(HttpsGetHead(c.url, Trusting()).url, Url("/file"));
        const auto requests = service->Requests();
        ASSERT_GT(requests.size(), before);
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].head.find("Authorization"), std::string::npos)
                << requests[i].head;
        }
    }
}

TEST_F(HttpsClientTest, TwoDifferentContentLengthsFail) {
    const struct {
        const char* second;
        bool succeeds;
    } cases[] = {{"9", true}, {"10", false}, {"8", false}, {"09", false}};
    Service();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        service->ClearFaults();
        service->AddFault("/file", {FaultKind::TwoLengths, 200, c.second});
        if (c.succeeds) {
            EXPECT_EQ(HttpsGet(Url("/file"), Trusting()), "the body\n");
        } else {
            FailureOf([&] { HttpsGet(Url("/file"), Trusting()); });
            FailureOf([&] { HttpsGetHead(Url("/file"), Trusting()); });
        }
    }
}

TEST_F(HttpsClientTest, AnswerLongerThanTheLimitFails) {
    const struct {
        const char* name;
        std::optional<FaultKind> fault;
        std::size_t limit;
        bool succeeds;
    } cases[] = {
        {"exactly the limit", std::nullopt, 9, true},
        {"announced above the limit", std::nullopt, 8, false},
        {"above the limit without a length", FaultKind::NoLength, 8, false},
        {"no length, within the limit", FaultKind::NoLength, 9, true},
        // Memory stays bounded only if the request ends at the limit.
        {"an answer that never ends", FaultKind::Endless, 1024 * 1024, false},
    };
    Service();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->ClearFaults();
        if (c.fault) {
            service->AddFault("/file", {*c.fault});
        }
        if (c.succeeds) {
            EXPECT_EQ(HttpsGet(Url("/file"), Trusting(), c.limit), "the body\n");
        } else {
            const std::string what =
                FailureOf([&] { HttpsGet(Url("/file"), Trusting(), c.limit); });
            EXPECT_NE(what.find("longer than " + std::to_string(c.limit)), std::string::npos)
                << what;
        }
    }
}

// The request for the rest of an archive carries Range and If-Range; every other request
// carries neither.
TEST_F(HttpsClientTest, SendsRangeAndIfRangeOnlyWhenAskedForTheRest) {
    Service();
    std::optional<std::string> tag;
    std::string body;
    const auto stream = [&](const std::optional<RangeRequest>& range) {
        body.clear();
        long status = 0;
        HttpsGetStream(
            Url("/file"), Trusting(),
            [&](const ResponseHead& head) {
                status = head.status;
                tag = head.Header("ETag");
            },
            [&](const char* data, std::size_t size) { body.append(data, size); }, range);
        return status;
    };
    EXPECT_EQ(stream(std::nullopt), 200);
    ASSERT_TRUE(tag);
    EXPECT_EQ(stream(RangeRequest{4, *tag}), 206);
    EXPECT_EQ(body, "body\n");
    // Another validator: the server's copy changed, so it sends the whole.
    EXPECT_EQ(stream(RangeRequest{4, "\"older\""}), 200);
    EXPECT_EQ(body, "the body\n");

    const auto requests = service->Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const char* header : {"Range:", "If-Range:"}) {
        EXPECT_EQ(requests[0].head.find(header), std::string::npos) << requests[0].head;
    }
    EXPECT_NE(requests[1].head.find("\r\nRange: bytes=4-\r\n"), std::string::npos)
        << requests[1].head;
    EXPECT_NE(requests[1].head.find("\r\nIf-Range: " + *tag + "\r\n"), std::string::npos)
        << requests[1].head;
}

TEST_F(HttpsClientTest, A416AnswersARangeRequestAndFailsAnyOther) {
    Service().AddFault("/file", {FaultKind::Unsatisfiable});
    long status = 0;
    bool bodySeen = false;
    const auto onHead = [&](const ResponseHead& head) { status = head.status; };
    const auto onBlock = [&](const char*, std::size_t) { bodySeen = true; };
    EXPECT_NO_THROW(
        HttpsGetStream(Url("/file"), Trusting(), onHead, onBlock, RangeRequest{4, "\"any\""}));
    EXPECT_EQ(status, 416);
    EXPECT_FALSE(bodySeen);
    // A 416 nobody asked for is a failure like any other status outside 200 to 299.
    service->ClearFaults();
    service->AddFault("/file", {FaultKind::Status, 416});
    EXPECT_NE(
        FailureOf([&] { HttpsGetStream(Url("/file"), Trusting(), onHead, onBlock); }).find("416"),
        std::string::npos);
}

TEST_F(HttpsClientTest, AValidatorThatWouldAddHeaderLinesIsRefused) {
    Service();
    const auto nothing = [](const ResponseHead&) {};
    const auto none = [](const char*, std::size_t) {};
    for (const char* validator : {"\"a\"\r\nCookie: x", "\"a\"\n", "", "\"\x7f\""}) {
        SCOPED_TRACE(validator);
        FailureOf([&] {
            HttpsGetStream(Url("/file"), Trusting(), nothing, none, RangeRequest{1, validator});
        });
    }
    EXPECT_EQ(service->Requests().size(), 0u);
}
