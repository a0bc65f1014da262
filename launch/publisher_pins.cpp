/*
 * Turns a signer's DER certificate into a hex pin and looks such a pin up in a separated list.
 * PublisherPin hashes the re-encoded public key, so a renewed certificate with the same key keeps
 * its pin. It reports failure as an empty string, which IsPinnedPublisher refuses before it looks
 * at the list.
 */
#include "publisher_pins.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

#include "openssl.h"

std::string PublisherPin(const std::string& certificate) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(certificate.data());
    const X509Ptr cert(d2i_X509(nullptr, &bytes, static_cast<long>(certificate.size())));
    // Trailing bytes would make it something other than the certificate the signature names.
    if (!cert ||
        bytes != reinterpret_cast<const unsigned char*>(certificate.data()) + certificate.size()) {
        // OpenSSL's error queue belongs to the thread, so entries left here could be taken for the
        // failure of a later call.
        ERR_clear_error();
        return {};
    }
    // A null pointer makes i2d_X509_PUBKEY allocate the buffer, which is freed right after
    // hashing, before the result is checked.
    unsigned char* key = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &key);
    if (length <= 0) {
        ERR_clear_error();
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    const bool hashed =
        EVP_Digest(key, static_cast<size_t>(length), digest, &digestLength, EVP_sha256(), nullptr);
    OPENSSL_free(key);
    if (!hashed) {
        ERR_clear_error();
        return {};
    }
    static const char kHex[] = "0123456789abcdef";
    std::string pin;
    for (unsigned int i = 0; i < digestLength; ++i) {
        pin += kHex[digest[i] >> 4];
        pin += kHex[digest[i] & 0x0f];
    }
    return pin;
}

bool IsPinnedPublisher(const std::string& pin, const std::string& pins) {
    if (pin.empty()) {
        return false;
    }
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    const std::string wanted = lower(pin);
    const char* const separators = "; ,\t\n";
    for (auto start = pins.find_first_not_of(separators); start != std::string::npos;) {
        const auto end = pins.find_first_of(separators, start);
        // For the last entry `end` is npos: substr then takes the rest, and the next search
        // returns npos, which ends the loop.
        if (lower(pins.substr(start, end - start)) == wanted) {
            return true;
        }
        start = pins.find_first_not_of(separators, end);
    }
    return false;
}
