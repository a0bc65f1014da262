/*
 * Wraps one OpenSSL digest context per object: the constructor starts it, Update feeds it piece by
 * piece and Hex ends it. An OpenSSL call that fails becomes a std::runtime_error. Sha256Hex runs
 * the whole sequence for bytes already in memory.
 */
#include "sha256.h"

#include <cstdio>
#include <stdexcept>

#include "openssl.h"

struct Sha256::Context {
    MdCtxPtr md{EVP_MD_CTX_new()};
};

Sha256::Sha256() : m_context(std::make_unique<Context>()) {
    if (!m_context->md || EVP_DigestInit_ex(m_context->md.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256: cannot start a digest");
    }
}

// Defaulted here because unique_ptr can only delete Context where the type is complete.
Sha256::~Sha256() = default;

void Sha256::Update(const void* data, std::size_t size) {
    if (EVP_DigestUpdate(m_context->md.get(), data, size) != 1) {
        throw std::runtime_error("SHA-256: cannot update a digest");
    }
}

std::string Sha256::Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_context->md.get(), digest, &length) != 1) {
        throw std::runtime_error("SHA-256: cannot finish a digest");
    }
    return HexOf(digest, length);
}

std::string HexOf(const unsigned char* bytes, std::size_t size) {
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        // Two digits and the terminating null: 0x0A becomes "0a".
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        hex += pair;
    }
    return hex;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.Hex();
}
