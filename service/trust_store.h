// Trusting certificates of our own in addition to the system's: the extra CA file is added to
// the store libcurl has already filled, since pointing libcurl at it would replace the system
// bundle instead.
#pragma once

#include <optional>
#include <string>

// Adds every certificate of the PEM file `file` to the trust store of `sslCtx` (an SSL_CTX*,
// as libcurl hands it over). Returns the reason when the file cannot be read or holds no
// certificate.
std::optional<std::string> AddPemCertificates(void* sslCtx, const std::string& file);
