#include "chain_strength.h"

namespace {

constexpr int kMinimumBits = 112;

bool WeakKey(X509* cert) {
    EVP_PKEY* key = X509_get0_pubkey(cert);
    return key == nullptr || EVP_PKEY_get_security_bits(key) < kMinimumBits;
}

bool WeakSignature(X509* cert) {
    int bits = 0;
    // A signature whose strength OpenSSL cannot tell is not taken for a strong one.
    return X509_get_signature_info(cert, nullptr, nullptr, &bits, nullptr) != 1 ||
           bits < kMinimumBits;
}

}  // namespace

int ChainStrengthFault(X509* leaf, STACK_OF(X509) * sent) {
    if (leaf == nullptr || WeakKey(leaf)) {
        return X509_V_ERR_EE_KEY_TOO_SMALL;
    }
    if (WeakSignature(leaf)) {
        return X509_V_ERR_CA_MD_TOO_WEAK;
    }
    for (int i = 0; sent != nullptr && i < sk_X509_num(sent); ++i) {
        X509* cert = sk_X509_value(sent, i);
        if (X509_cmp(cert, leaf) == 0) {
            continue;
        }
        // A root sent along is the store's to trust, its key included.
        if ((X509_get_extension_flags(cert) & EXFLAG_SS) != 0) {
            continue;
        }
        if (WeakKey(cert)) {
            return X509_V_ERR_CA_KEY_TOO_SMALL;
        }
        if (WeakSignature(cert)) {
            return X509_V_ERR_CA_MD_TOO_WEAK;
        }
    }
    return X509_V_OK;
}
