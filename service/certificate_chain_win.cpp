#include "certificate_chain_win.h"

Chain ChainForUsage(PCCERT_CONTEXT signer, HCERTSTORE extraStore, FILETIME* when,
                    const char* usageOid) {
    LPSTR usage[] = {const_cast<LPSTR>(usageOid)};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof(para);
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usage;
    PCCERT_CHAIN_CONTEXT raw = nullptr;
    if (!CertGetCertificateChain(nullptr, signer, when, extraStore, &para,
                                 CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL, nullptr, &raw)) {
        return nullptr;
    }
    return Chain(raw);
}
