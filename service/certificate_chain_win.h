// The CryptoAPI certificates, stores, chain engines and chains that the Windows certificate
// checks hold, each freed by its owner, and the chain the signature checks build to judge a
// signer for one use.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <memory>
#include <type_traits>

struct CertificateFree {
    void operator()(PCCERT_CONTEXT cert) const { CertFreeCertificateContext(cert); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

struct StoreClose {
    void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using Store = std::unique_ptr<std::remove_pointer_t<HCERTSTORE>, StoreClose>;

struct EngineFree {
    void operator()(HCERTCHAINENGINE engine) const { CertFreeCertificateChainEngine(engine); }
};
using Engine = std::unique_ptr<std::remove_pointer_t<HCERTCHAINENGINE>, EngineFree>;

struct ChainFree {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

// The chain of `signer` requested for the extended key usage `usageOid`, at `when` (now when
// null), from what the machine knows and what `extraStore` carries, with nothing fetched; null
// when none can be built. Its trust status says what is wrong with it.
Chain ChainForUsage(PCCERT_CONTEXT signer, HCERTSTORE extraStore, FILETIME* when,
                    const char* usageOid);
