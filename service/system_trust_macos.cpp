/*
 * Copies the keychain's anchors into the context's OpenSSL store, with DER as the form both
 * libraries share. An anchor that cannot be converted is skipped; only failure to get the list is
 * reported.
 */
#include <Security/Security.h>

#include "openssl.h"
#include "system_trust.h"

namespace {

struct CfReleaser {
    void operator()(CFTypeRef ref) const {
        if (ref) {
            CFRelease(ref);
        }
    }
};
using CfArray = std::unique_ptr<const __CFArray, CfReleaser>;
using CfData = std::unique_ptr<const __CFData, CfReleaser>;

}  // namespace

bool SystemTrustNeedsContext() {
    return true;
}

// The keychain's anchors hold for every server alike.
std::optional<std::string> SetUpSystemTrust(void* sslCtx, const TrustedServer&) {
    CFArrayRef anchors = nullptr;
    if (SecTrustCopyAnchorCertificates(&anchors) != errSecSuccess || !anchors) {
        return "cannot read the system's trust anchors";
    }
    const CfArray owned(anchors);
    // Borrowed from the context, so it is not freed here.
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
    for (CFIndex i = 0; i < CFArrayGetCount(anchors); ++i) {
        auto cert =
            static_cast<SecCertificateRef>(const_cast<void*>(CFArrayGetValueAtIndex(anchors, i)));
        const CfData der(SecCertificateCopyData(cert));
        if (!der) {
            continue;
        }
        // d2i_X509 advances the pointer it is given, hence a local one.
        const unsigned char* bytes = CFDataGetBytePtr(der.get());
        if (X509Ptr x509{d2i_X509(nullptr, &bytes, CFDataGetLength(der.get()))}) {
            // The store takes its own reference, so x509 can release its own.
            X509_STORE_add_cert(store, x509.get());  // a duplicate is trusted either way
        }
    }
    // Errors left in the thread's queue could be mistaken for a failure of a later TLS call.
    ERR_clear_error();
    return std::nullopt;
}
