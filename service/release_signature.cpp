/*
 * Signs release manifests with Ed25519 keys and gives back a manifest's body once a held key's
 * signature over it checks out. PEM text is parsed through OpenSSL memory BIOs into ReleaseKey
 * values, whose short id is derived from the raw key bytes, so signer and verifier arrive at the
 * same id independently. Signing appends fixed-length lines to the body; verification strips them
 * from the end, picks keys by id and tries each signature over what remains. Problems with keys or
 * signing throw std::runtime_error, while an unacceptable manifest throws ManifestRefusal.
 */
#include "release_signature.h"

#include <memory>
#include <stdexcept>

#include "openssl.h"
#include "release_manifest.h"
#include "sha256.h"

namespace {

constexpr std::size_t kRawKeySize = 32;
constexpr std::size_t kSignatureSize = 64;
constexpr std::size_t kKeyIdBytes = 8;
// sizeof counts the terminating zero too, hence the "- 1" wherever this word's length is used. A
// whole line is 10 + 16 + 1 + 128 + 1 = 156 bytes.
constexpr char kSignatureWord[] = "signature ";
// "signature " KEY-ID " " SIGNATURE "\n"
constexpr std::size_t kSignatureLineSize =
    sizeof kSignatureWord - 1 + 2 * kKeyIdBytes + 1 + 2 * kSignatureSize + 1;

// Upper-case digits give -1 like any other foreign character, so a signature has just one accepted
// spelling.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Writes hex.size() / 2 bytes, for which `out` must have room; "a3" becomes 10 * 16 + 3 = 163. On
// false, `out` may already be partly written.
bool FromHex(std::string_view hex, unsigned char* out) {
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return hex.size() % 2 == 0;
}

// The BIO reads the caller's bytes in place without copying them, so `text` must outlive it.
BioPtr MemoryOf(std::string_view text) {
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) {
        throw std::runtime_error("release key: " + TakeOpenSslError());
    }
    return bio;
}

// Works for a private key as well as a public one, since OpenSSL yields the public half of either.
// The id is the first 16 hex digits of the hash, standing for 8 bytes.
ReleaseKey KeyOf(EVP_PKEY* key) {
    if (EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        throw std::runtime_error("release key: not an Ed25519 key");
    }
    unsigned char raw[kRawKeySize];
    std::size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &size) != 1 || size != kRawKeySize) {
        throw std::runtime_error("release key: " + TakeOpenSslError());
    }
    const std::string rawText(reinterpret_cast<const char*>(raw), size);
    return {Sha256Hex(rawText).substr(0, 2 * kKeyIdBytes), rawText};
}

PkeyPtr PrivateKey(std::string_view pem) {
    const BioPtr bio = MemoryOf(pem);
    PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key) {
        throw std::runtime_error("release signing key: " + TakeOpenSslError());
    }
    if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        throw std::runtime_error("release signing key: not an Ed25519 key");
    }
    return key;
}

// `signature` must point to 64 bytes. Any failure, even a key OpenSSL will not load, counts as not
// verified instead of throwing, so the caller can go on to the next key or line.
bool Verifies(const ReleaseKey& key, std::string_view body, const unsigned char* signature) {
    const PkeyPtr pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.raw.data()),
        key.raw.size()));
    const MdCtxPtr context(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing and takes the message in
    // one call.
    const bool verified =
        pkey && context &&
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
        EVP_DigestVerify(context.get(), signature, kSignatureSize,
                         reinterpret_cast<const unsigned char*>(body.data()), body.size()) == 1;
    // A failed attempt leaves entries in the thread's OpenSSL error queue, which would otherwise
    // turn up in the message of some later, unrelated error.
    ERR_clear_error();
    return verified;
}

}  // namespace

std::vector<ReleaseKey> ReadReleaseKeys(std::string_view pem) {
    static constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----";
    static constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";
    // Whatever else the text holds, a private key in it must never reach a program that ships.
    if (pem.find("PRIVATE KEY-----") != std::string_view::npos) {
        throw std::runtime_error(
            "release keys: a private key, which must stay with the maker: give the public half "
            "alone, as `openssl pkey -in release.key -pubout` writes it");
    }
    std::vector<ReleaseKey> keys;
    // Each block is read on its own, so that one damaged block cannot pass for the end of the
    // text; between blocks only white space may stand.
    for (std::size_t at = 0;;) {
        const std::size_t begin = pem.find(kBegin, at);
        // With no further block, this checks everything up to the end of the text, so trailing
        // text is refused as well.
        if (pem.substr(at, begin == std::string_view::npos ? std::string_view::npos : begin - at)
                .find_first_not_of(" \t\r\n") != std::string_view::npos) {
            throw std::runtime_error("release keys: text that is not a public key");
        }
        if (begin == std::string_view::npos) {
            break;
        }
        const std::size_t end = pem.find(kEnd, begin);
        if (end == std::string_view::npos) {
            throw std::runtime_error("release keys: a key without its end");
        }
        at = end + kEnd.size();
        const BioPtr bio = MemoryOf(pem.substr(begin, at - begin));
        PkeyPtr key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
        if (!key) {
            throw std::runtime_error("release keys: a damaged key: " + TakeOpenSslError());
        }
        if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
            throw std::runtime_error(
                "release keys: a public key that is not an Ed25519 key; make the key pair with "
                "`openssl genpkey -algorithm ed25519 -out release.key`");
        }
        keys.push_back(KeyOf(key.get()));
    }
    // Reached with no keys when the text is empty or only white space.
    if (keys.empty()) {
        throw std::runtime_error("release keys: no Ed25519 public key");
    }
    return keys;
}

std::string PublicKeyPem(const ReleaseKey& key) {
    const PkeyPtr pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.raw.data()),
        key.raw.size()));
    const BioPtr bio(BIO_new(BIO_s_mem()));
    char* text = nullptr;
    if (!pkey || !bio || PEM_write_bio_PUBKEY(bio.get(), pkey.get()) != 1) {
        throw std::runtime_error("release key: " + TakeOpenSslError());
    }
    // `text` points into the BIO's own buffer, so the bytes are copied out before `bio` is freed
    // on return.
    const long size = BIO_get_mem_data(bio.get(), &text);
    return std::string(text, static_cast<std::size_t>(size));
}

ReleaseKey PublicHalf(std::string_view privatePem) {
    return KeyOf(PrivateKey(privatePem).get());
}

// Each signature covers `body` alone, not the lines added before it, so the order of keys does not
// matter. With no keys the body comes back unsigned, which VerifiedManifestBody refuses.
std::string SignManifest(std::string_view body, const std::vector<std::string>& privatePems) {
    std::string file(body);
    for (const std::string& pem : privatePems) {
        const PkeyPtr key = PrivateKey(pem);
        const MdCtxPtr context(EVP_MD_CTX_new());
        unsigned char signature[kSignatureSize];
        std::size_t size = sizeof signature;
        if (!context ||
            EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
            EVP_DigestSign(context.get(), signature, &size,
                           reinterpret_cast<const unsigned char*>(body.data()), body.size()) != 1 ||
            size != kSignatureSize) {
            throw std::runtime_error("release signing: " + TakeOpenSslError());
        }
        file += kSignatureWord + KeyOf(key.get()).id + " " + HexOf(signature, size) + "\n";
    }
    return file;
}

// The result is a view into `file`, whose bytes must stay alive as long as it is used.
std::string_view VerifiedManifestBody(std::string_view file, const std::vector<ReleaseKey>& keys) {
    if (file.size() > kMaxManifestSize) {
        throw ManifestRefusal("release manifest: longer than " + std::to_string(kMaxManifestSize) +
                              " bytes");
    }
    // The signature lines are taken off the end, where their fixed length finds them without
    // reading the body.
    std::vector<std::string_view> lines;
    std::string_view body = file;
    // Two signatures on a 1000-byte body shrink the view from 1312 to 1156 to 1000 bytes. Lines
    // are collected last first, and any beyond kMaxSignatures stay part of the body.
    while (body.size() >= kSignatureLineSize && lines.size() < kMaxSignatures) {
        const std::string_view line = body.substr(body.size() - kSignatureLineSize);
        if (line.substr(0, sizeof kSignatureWord - 1) != kSignatureWord || line.back() != '\n') {
            break;
        }
        lines.push_back(line);
        body.remove_suffix(kSignatureLineSize);
    }
    if (lines.empty()) {
        throw ManifestRefusal("release manifest: not signed");
    }
    bool knownKey = false;
    // Verification starts only after all lines are off, because every signature is over the bare
    // body.
    for (const std::string_view line : lines) {
        const std::string_view id = line.substr(sizeof kSignatureWord - 1, 2 * kKeyIdBytes);
        const std::string_view hex =
            line.substr(sizeof kSignatureWord - 1 + 2 * kKeyIdBytes + 1, 2 * kSignatureSize);
        unsigned char signature[kSignatureSize];
        // Stripping looked only at the word and the line feed; the separator at offset 26 and the
        // hex digits are checked here. One malformed line refuses the manifest unless a line tried
        // earlier has already verified.
        if (line[sizeof kSignatureWord - 1 + 2 * kKeyIdBytes] != ' ' || !FromHex(hex, signature)) {
            throw ManifestRefusal("release manifest: a malformed signature line");
        }
        for (const ReleaseKey& key : keys) {
            // Lines by unknown keys are passed over, so a manifest also signed with a newer key
            // still verifies with the old one.
            if (key.id != id) {
                continue;
            }
            // Only selects the final message: a held key whose signature failed, or no held key at
            // all.
            knownKey = true;
            if (Verifies(key, body, signature)) {
                return body;
            }
        }
    }
    throw ManifestRefusal(knownKey ? "release manifest: its signature does not verify"
                                   : "release manifest: signed by no key this updater holds");
}
