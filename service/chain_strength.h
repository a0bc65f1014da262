// The floor every server's certificate chain is held to, whoever judged the chain: OpenSSL's
// security level 2, 112 bits of strength. The handshake asks OpenSSL for that level; this is the
// same floor for a chain that the operating system has accepted where OpenSSL did not.
#pragma once

#include "openssl.h"

// X509_V_OK when the certificates the server sent (`leaf`, and `sent`, which may hold it too, or
// be null) meet the floor; otherwise OpenSSL's reason: X509_V_ERR_EE_KEY_TOO_SMALL for the
// server's own key, X509_V_ERR_CA_KEY_TOO_SMALL for an intermediate's, X509_V_ERR_CA_MD_TOO_WEAK
// for a signature made with a weak digest (SHA-1, say). A root sent along (a self-signed
// certificate after the server's own) is not judged: it is trusted for being in a store, not for
// its key or its signature.
int ChainStrengthFault(X509* leaf, STACK_OF(X509) * sent);
