#include <windows.h>

#include <wincrypt.h>

#include <cstddef>
#include <memory>
#include <type_traits>

#include "certificate_chain_win.h"
#include "server_chain_win.h"
#include "utf16_win.h"

namespace {

// A call that could not be made refuses the chain with the reason Windows gives.
ServerChainVerdict CallFailed() {
    const DWORD error = GetLastError();
    return {0, error ? static_cast<long>(HRESULT_FROM_WIN32(error)) : static_cast<long>(E_FAIL)};
}

const BYTE* Bytes(const std::string& der) {
    return reinterpret_cast<const BYTE*>(der.data());
}

// Wine's SSL policy compares the server name with the certificate's DNS names only, so an
// address would never match there; libcurl compares an address with the certificate's address
// entries itself.
bool IsIpAddress(const std::string& host) {
    return host.find(':') != std::string::npos ||
           host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

ChainRefusal RefusalOf(const ServerChainVerdict& verdict) {
    if (verdict.chainErrors & CERT_TRUST_IS_REVOKED) {
        return ChainRefusal::Revoked;
    }
    if ((verdict.chainErrors & CERT_TRUST_IS_NOT_TIME_VALID) ||
        verdict.policyError == CERT_E_EXPIRED) {
        return ChainRefusal::Expired;
    }
    if ((verdict.chainErrors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) ||
        verdict.policyError == CERT_E_WRONG_USAGE) {
        return ChainRefusal::WrongUsage;
    }
    // A name that does not match counts only for a chain that is sound otherwise.
    if (verdict.chainErrors == 0 && verdict.policyError == CERT_E_CN_NO_MATCH) {
        return ChainRefusal::NameMismatch;
    }
    return ChainRefusal::Other;
}

ServerChainVerdict JudgeServerChain(const std::vector<std::string>& chain, const std::string& host,
                                    std::chrono::milliseconds timeout) {
    if (chain.empty()) {
        return {0, static_cast<long>(CERT_E_CHAINING)};
    }
    const Certificate leaf(CertCreateCertificateContext(X509_ASN_ENCODING, Bytes(chain.front()),
                                                        static_cast<DWORD>(chain.front().size())));
    const Store sent(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!leaf || !sent) {
        return CallFailed();
    }
    for (std::size_t i = 1; i < chain.size(); ++i) {
        // One that Windows cannot read counts as not sent; the chain is then built without it.
        CertAddEncodedCertificateToStore(sent.get(), X509_ASN_ENCODING, Bytes(chain[i]),
                                         static_cast<DWORD>(chain[i].size()), CERT_STORE_ADD_ALWAYS,
                                         nullptr);
    }

    // An engine of our own only to bound each fetch: the default engine waits 15 s for every
    // address it tries. It reads the same stores, and a root it fetches lands in the system's
    // store for the next connection. The size of the configuration before the exclusive roots
    // is the one every Windows since XP, and Wine, accepts.
    CERT_CHAIN_ENGINE_CONFIG config{};
    config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveRoot);
    config.dwUrlRetrievalTimeout = static_cast<DWORD>(timeout.count());
    HCERTCHAINENGINE rawEngine = nullptr;
    if (!CertCreateCertificateChainEngine(&config, &rawEngine)) {
        return CallFailed();
    }
    const Engine engine(rawEngine);

    LPSTR serverAuth[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = serverAuth;
    // No revocation check: a revocation server that a firewall silences would stall or fail
    // every connection, and the OpenSSL road for the extra CA file checks none either.
    const CERT_CHAIN_CONTEXT* rawChain = nullptr;
    if (!CertGetCertificateChain(engine.get(), leaf.get(), nullptr, sent.get(), &para, 0, nullptr,
                                 &rawChain)) {
        return CallFailed();
    }
    const Chain built(rawChain);

    std::wstring name = IsIpAddress(host) ? std::wstring() : WideFromUtf8(host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = name.empty() ? nullptr : name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, built.get(), &policy, &status)) {
        return CallFailed();
    }
    // The chain's own errors count as well as the policy's: Wine's SSL policy passes a chain
    // that ends at no root at all.
    return {built->TrustStatus.dwErrorStatus, static_cast<long>(status.dwError)};
}
