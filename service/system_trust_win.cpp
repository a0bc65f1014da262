#include "chain_strength.h"
#include "openssl.h"
#include "server_chain_win.h"
#include "system_trust.h"

namespace {

// The certificates the server sent, its own first, as Windows reads them.
std::vector<std::string> SentChain(X509_STORE_CTX* ctx) {
    std::vector<std::string> chain;
    const auto add = [&](X509* cert) {
        unsigned char* der = nullptr;
        const int size = i2d_X509(cert, &der);
        if (size > 0) {
            chain.emplace_back(reinterpret_cast<const char*>(der), static_cast<std::size_t>(size));
        }
        OPENSSL_free(der);
    };
    X509* leaf = X509_STORE_CTX_get0_cert(ctx);
    add(leaf);
    if (STACK_OF(X509)* sent = X509_STORE_CTX_get0_untrusted(ctx)) {
        for (int i = 0; i < sk_X509_num(sent); ++i) {
            X509* cert = sk_X509_value(sent, i);
            if (X509_cmp(cert, leaf) != 0) {
                add(cert);
            }
        }
    }
    return chain;
}

// What Windows refused, as OpenSSL names it, so that libcurl's message says why; X509_V_OK
// keeps OpenSSL's own reason (a chain that leads to no trusted root, for instance).
int OpenSslReason(ChainRefusal refusal) {
    switch (refusal) {
        case ChainRefusal::Revoked:
            return X509_V_ERR_CERT_REVOKED;
        case ChainRefusal::Expired:
            return X509_V_ERR_CERT_HAS_EXPIRED;
        case ChainRefusal::WrongUsage:
            return X509_V_ERR_INVALID_PURPOSE;
        case ChainRefusal::NameMismatch:
            return X509_V_ERR_HOSTNAME_MISMATCH;
        case ChainRefusal::Other:
            break;
    }
    return X509_V_OK;
}

// Replaces OpenSSL's verification of the server for one connection. The store holds only the
// extra CA file (libcurl is given no bundle), so OpenSSL's verdict is that file's; what it
// refuses, Windows judges with its own stores, which it fills as it goes. The host name is
// checked either way: by Windows here, and by libcurl after the handshake.
int VerifyServer(X509_STORE_CTX* ctx, void* arg) {
    if (X509_verify_cert(ctx) == 1) {
        return 1;
    }
    const auto& server = *static_cast<const TrustedServer*>(arg);
    const ServerChainVerdict verdict =
        JudgeServerChain(SentChain(ctx), server.host, server.timeout);
    if (verdict.Trusted()) {
        // Windows accepts weaker keys and digests than the handshake's security level; its yes
        // does not lower that floor.
        const int weak =
            ChainStrengthFault(X509_STORE_CTX_get0_cert(ctx), X509_STORE_CTX_get0_untrusted(ctx));
        X509_STORE_CTX_set_error(ctx, weak);
        return weak == X509_V_OK ? 1 : 0;
    }
    if (const int reason = OpenSslReason(RefusalOf(verdict)); reason != X509_V_OK) {
        X509_STORE_CTX_set_error(ctx, reason);
    }
    return 0;
}

}  // namespace

bool SystemTrustNeedsContext() {
    return true;
}

std::optional<std::string> SetUpSystemTrust(void* sslCtx, const TrustedServer& server) {
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslCtx), VerifyServer,
                                     const_cast<TrustedServer*>(&server));
    return std::nullopt;
}
