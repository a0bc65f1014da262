#include "trust_store.h"

#include "openssl.h"

std::optional<std::string> AddPemCertificates(void* sslCtx, const std::string& file) {
    BioPtr bio(BIO_new_file(file.c_str(), "r"));
    if (!bio) {
        ERR_clear_error();
        return "cannot read the extra CA file " + file;
    }
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
    int added = 0;
    while (X509Ptr cert{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
        // A certificate the system store already holds is refused as a duplicate; it is
        // trusted either way.
        X509_STORE_add_cert(store, cert.get());
        ++added;
    }
    // Reading stops with an "no start line" entry at the end of the file.
    ERR_clear_error();
    if (added == 0) {
        return "no certificate in the extra CA file " + file;
    }
    return std::nullopt;
}
