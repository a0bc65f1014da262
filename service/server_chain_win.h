// Windows' own judgement of a TLS server's certificate chain, apart from the connection that
// brought it: the chain engine with its stores, the roots and intermediates it fetches, and the
// SSL policy.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct ServerChainVerdict {
    unsigned long chainErrors = 0;  // the CERT_TRUST_* error bits of the chain Windows built
    long policyError = 0;           // the SSL policy's verdict: 0, or a CERT_E_* code
    bool Trusted() const { return chainErrors == 0 && policyError == 0; }
};

// Why Windows refused a chain, where OpenSSL has a name of its own for the reason.
enum class ChainRefusal { Other, Revoked, Expired, WrongUsage, NameMismatch };
ChainRefusal RefusalOf(const ServerChainVerdict& verdict);

// Windows' verdict on `chain`, DER certificates with the server's own first and then the others
// the server sent, for a server reached as `host`. Certificates that neither the chain nor the
// system's stores hold are fetched as Windows fetches them (Automatic Root Update, the issuer
// addresses the certificates name), each fetch limited to `timeout`. A host that is an IP
// address is left to the caller to compare with the certificate.
ServerChainVerdict JudgeServerChain(const std::vector<std::string>& chain, const std::string& host,
                                    std::chrono::milliseconds timeout);
