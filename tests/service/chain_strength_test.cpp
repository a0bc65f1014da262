#include "chain_strength.h"

#include <gtest/gtest.h>

#include <string>

#include "openssl.h"
#include "test_certs.h"

namespace {

struct X509StackDeleter {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};
using X509Stack = std::unique_ptr<STACK_OF(X509), X509StackDeleter>;

// The certificates of a PEM file in its order, as a server sends them.
X509Stack Sent(const std::string& pemFile) {
    X509Stack stack(sk_X509_new_null());
    BioPtr bio(BIO_new_file(pemFile.c_str(), "r"));
    EXPECT_TRUE(bio) << pemFile;
    while (bio) {
        X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
        if (cert == nullptr) {
            break;
        }
        sk_X509_push(stack.get(), cert);
    }
    ERR_clear_error();
    return stack;
}

}  // namespace

TEST(ChainStrength, RefusesWeakKeysAndDigestsBelowTheRoot) {
    const struct {
        const char* file;
        int fault;
    } cases[] = {
        {"server.pem", X509_V_OK},
        {"codesign-chain.pem", X509_V_OK},  // an RSA-2048 key, and its root sent along
        {"weak-key.pem", X509_V_ERR_EE_KEY_TOO_SMALL},
        {"sha1-signed.pem", X509_V_ERR_CA_MD_TOO_WEAK},
        // The root signs itself with SHA-1, which proves nothing either way.
        {"sha1-root-chain.pem", X509_V_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const X509Stack sent = Sent(TestCertificate(c.file));
        ASSERT_GT(sk_X509_num(sent.get()), 0);
        EXPECT_EQ(ChainStrengthFault(sk_X509_value(sent.get(), 0), sent.get()), c.fault);
    }
}
