// Windows judges the server's certificate chain, under Wine in a prefix whose root store holds
// the test CA and the RSA one, and not the rogue one: a CA in the Windows store alone, one in the
// extra CA file alone, and one in neither; the host name is checked on both roads, and the
// security floor after Windows has accepted a chain.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "https_client.h"
#include "local_service.h"
#include "openssl.h"
#include "server_chain_win.h"
#include "temp_dir.h"
#include "test_certs.h"
#include "time_scale.h"

using namespace std::chrono_literals;

namespace {

// The certificates of a PEM file, as DER, in the file's order.
std::vector<std::string> DerChain(const std::string& pemFile) {
    std::vector<std::string> chain;
    BioPtr bio(BIO_new_file(pemFile.c_str(), "r"));
    EXPECT_TRUE(bio) << pemFile;
    while (bio) {
        X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!cert) {
            break;
        }
        unsigned char* der = nullptr;
        const int size = i2d_X509(cert.get(), &der);
        chain.emplace_back(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
        OPENSSL_free(der);
    }
    ERR_clear_error();
    return chain;
}

// The body, or the failure's description after "failed: ".
std::string Get(const std::string& url, const HttpsOptions& options) {
    try {
        return HttpsGet(url, options);
    } catch (const HttpsError& e) {
        return std::string("failed: ") + e.what();
    }
}

}  // namespace

TEST(ServerChain, WindowsJudgesTheChainAndTheName) {
    const struct {
        const char* cert;
        const char* host;
        bool trusted;
        ChainRefusal refusal;
    } cases[] = {
        {"server", "localhost", true, ChainRefusal::Other},
        {"server", "LOCALHOST", true, ChainRefusal::Other},
        // An address is left to libcurl, which compares it with the address entries.
        {"server", "127.0.0.1", true, ChainRefusal::Other},
        {"other-host", "other-host.invalid", true, ChainRefusal::Other},
        {"other-host", "localhost", false, ChainRefusal::NameMismatch},
        // Its CA is in no store Windows reads.
        {"untrusted", "localhost", false, ChainRefusal::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cert) + " at " + c.host);
        const ServerChainVerdict verdict = JudgeServerChain(
            DerChain(TestCertificate(std::string(c.cert) + ".pem")), c.host, Scaled(5000ms));
        EXPECT_EQ(verdict.Trusted(), c.trusted)
            << std::hex << verdict.chainErrors << " " << verdict.policyError;
        if (!c.trusted) {
            EXPECT_EQ(RefusalOf(verdict), c.refusal);
        }
    }
}

TEST(ServerChain, NothingToJudgeIsRefused) {
    EXPECT_FALSE(JudgeServerChain({}, "localhost", Scaled(5000ms)).Trusted());
    EXPECT_FALSE(JudgeServerChain({"not a certificate"}, "localhost", Scaled(5000ms)).Trusted());
}

TEST(SystemTrust, TheWindowsStoreAndTheExtraCaFileAreTrustedAndNothingElse) {
    TempDir root;
    WriteFile(root.path() / "file", "the body\n");
    const struct {
        const char* name;
        const char* cert;
        const char* host;
        const char* caFile;   // the extra CA file, empty for none
        const char* failure;  // a part of the failure's description; null when it succeeds
    } cases[] = {
        {"a CA in the Windows store alone", "server", "localhost", "", nullptr},
        {"the same at an address", "server", "127.0.0.1", "", nullptr},
        {"a CA in the extra file alone", "untrusted", "localhost", "rogue-ca.pem", nullptr},
        {"a CA in neither", "untrusted", "localhost", "", "certificate"},
        {"a CA in neither, another file given", "untrusted", "localhost", "ca.pem", "certificate"},
        {"the Windows store, another name", "other-host", "localhost", "", "hostname mismatch"},
        {"the extra file, another name", "other-host", "localhost", "ca.pem", "subject name"},
        // Windows accepts these; the security floor does not.
        {"a 1024-bit RSA key, the Windows store", "weak-key", "localhost", "", "too weak"},
        {"a 1024-bit RSA key, the extra file too", "weak-key", "localhost", "ca.pem", "too weak"},
        {"signed with SHA-1, the Windows store", "rsa-sha1-signed", "localhost", "", "too weak"},
        {"signed with SHA-1, the extra file too", "rsa-sha1-signed", "localhost", "rsa-ca.pem",
         "too weak"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalService service(
            LocalService::Config{root.path(), TestCertificate(std::string(c.cert) + ".pem"),
                                 TestCertificate(std::string(c.cert) + ".key"), 0});
        const std::string url =
            "https://" + std::string(c.host) + ":" + std::to_string(service.port()) + "/file";
        const HttpsOptions options{*c.caFile ? TestCertificate(c.caFile) : "", Scaled(5000ms)};
        const std::string got = Get(url, options);
        if (!c.failure) {
            EXPECT_EQ(got, "the body\n");
            continue;
        }
        EXPECT_EQ(got.rfind("failed: ", 0), 0u) << got;
        EXPECT_NE(got.find(c.failure), std::string::npos) << got;
        EXPECT_TRUE(service.Requests().empty());
    }
}
