#include "time_stamp_win.h"

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "certificate_chain_win.h"

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
// What a token signs: a TSTInfo.
constexpr char kTstInfoType[] = "1.2.840.113549.1.9.16.1.4";

struct MessageClose {
    void operator()(HCRYPTMSG message) const { CryptMsgClose(message); }
};
using Message = std::unique_ptr<std::remove_pointer_t<HCRYPTMSG>, MessageClose>;

std::vector<BYTE> Param(HCRYPTMSG message, DWORD type) {
    DWORD size = 0;
    if (!CryptMsgGetParam(message, type, 0, nullptr, &size)) {
        return {};
    }
    std::vector<BYTE> value(size);
    if (!CryptMsgGetParam(message, type, 0, value.data(), &size)) {
        return {};
    }
    value.resize(size);
    return value;
}

// One DER element at a time, bounds checked: the token comes with the program.
struct Der {
    const BYTE* at;
    const BYTE* end;

    bool next(BYTE expectedTag, Der& content) {
        if (end - at < 2 || *at != expectedTag) {
            return false;
        }
        ++at;
        std::size_t length = *at++;
        if (length & 0x80) {
            int bytes = length & 0x7f;
            if (bytes == 0 || bytes > 3 || end - at < bytes) {
                return false;
            }
            length = 0;
            while (bytes-- > 0) {
                length = length << 8 | *at++;
            }
        }
        if (static_cast<std::size_t>(end - at) < length) {
            return false;
        }
        content = {at, at + length};
        at += length;
        return true;
    }
};

struct TstInfo {
    std::vector<BYTE> hashOid;  // the DER content of the hash algorithm's OID
    std::vector<BYTE> hash;
    std::string genTime;
};

// TSTInfo ::= SEQUENCE { version, policy, messageImprint SEQUENCE { AlgorithmIdentifier,
// hashedMessage OCTET STRING }, serialNumber, genTime GeneralizedTime, ... }
bool ParseTstInfo(const std::vector<BYTE>& der, TstInfo& info) {
    Der all{der.data(), der.data() + der.size()};
    Der body{}, skipped{}, imprint{}, algorithm{}, oid{}, hash{}, time{};
    // Some systems hand the content over still wrapped in the OCTET STRING that carries it.
    Der unwrapped{};
    if (Der wrapped = all; wrapped.next(0x04, unwrapped) && wrapped.at == wrapped.end) {
        all = unwrapped;
    }
    if (!all.next(0x30, body) || !body.next(0x02, skipped) || !body.next(0x06, skipped) ||
        !body.next(0x30, imprint) || !imprint.next(0x30, algorithm) || !algorithm.next(0x06, oid) ||
        !imprint.next(0x04, hash) || !body.next(0x02, skipped) || !body.next(0x18, time)) {
        return false;
    }
    info.hashOid.assign(oid.at, oid.end);
    info.hash.assign(hash.at, hash.end);
    info.genTime.assign(reinterpret_cast<const char*>(time.at), time.end - time.at);
    return true;
}

// SHA-256 and longer; a time stamp over a weaker hash vouches for nothing.
const wchar_t* HashName(const std::vector<BYTE>& oid) {
    static const struct {
        BYTE last;
        const wchar_t* name;
    } kHashes[] = {{1, L"SHA256"}, {2, L"SHA384"}, {3, L"SHA512"}};
    // 2.16.840.1.101.3.4.2.N
    static const BYTE kPrefix[] = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02};
    if (oid.size() != sizeof(kPrefix) + 1 || std::memcmp(oid.data(), kPrefix, sizeof(kPrefix))) {
        return nullptr;
    }
    for (const auto& h : kHashes) {
        if (oid.back() == h.last) {
            return h.name;
        }
    }
    return nullptr;
}

// "YYYYMMDDHHMMSS", then perhaps a fraction, then "Z".
std::optional<FILETIME> ParseGeneralizedTime(const std::string& text) {
    if (text.size() < 15 || text.back() != 'Z') {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < 14; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
    }
    const auto number = [&](std::size_t at, std::size_t digits) {
        return static_cast<WORD>(std::stoi(text.substr(at, digits)));
    };
    SYSTEMTIME utc{};
    utc.wYear = number(0, 4);
    utc.wMonth = number(4, 2);
    utc.wDay = number(6, 2);
    utc.wHour = number(8, 2);
    utc.wMinute = number(10, 2);
    utc.wSecond = number(12, 2);
    FILETIME time;
    if (!SystemTimeToFileTime(&utc, &time)) {
        return std::nullopt;
    }
    return time;
}

// The token's signer certified for time stamping at `when` by a root this machine trusts.
bool TrustedTimeStamper(PCCERT_CONTEXT signer, HCERTSTORE tokenStore, FILETIME when) {
    const Chain chain = ChainForUsage(signer, tokenStore, &when, szOID_PKIX_KP_TIMESTAMP_SIGNING);
    if (!chain) {
        return false;
    }
    constexpr DWORD kUnknownRevocation =
        CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
    return (chain->TrustStatus.dwErrorStatus & ~kUnknownRevocation) == 0;
}

std::optional<FILETIME> VerifiedToken(const CRYPT_ATTR_BLOB& token,
                                      const std::vector<BYTE>& stampedDigest) {
    const Message message(CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, nullptr));
    if (!message || !CryptMsgUpdate(message.get(), token.pbData, token.cbData, TRUE)) {
        return std::nullopt;
    }
    const std::vector<BYTE> type = Param(message.get(), CMSG_INNER_CONTENT_TYPE_PARAM);
    if (type.empty() || std::strcmp(reinterpret_cast<const char*>(type.data()), kTstInfoType)) {
        return std::nullopt;
    }
    std::vector<BYTE> signerInfo = Param(message.get(), CMSG_SIGNER_CERT_INFO_PARAM);
    const Store store(CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, message.get()));
    if (signerInfo.empty() || !store) {
        return std::nullopt;
    }
    const Certificate signer(CertGetSubjectCertificateFromStore(
        store.get(), kEncoding, reinterpret_cast<CERT_INFO*>(signerInfo.data())));
    if (!signer ||
        !CryptMsgControl(message.get(), 0, CMSG_CTRL_VERIFY_SIGNATURE, signer->pCertInfo)) {
        return std::nullopt;
    }
    TstInfo info;
    if (!ParseTstInfo(Param(message.get(), CMSG_CONTENT_PARAM), info)) {
        return std::nullopt;
    }
    // The token must stamp this signature: its imprint is the hash of the signature's value.
    const wchar_t* hashName = HashName(info.hashOid);
    BYTE hash[64];
    DWORD hashSize = sizeof(hash);
    if (!hashName || stampedDigest.empty() ||
        !CryptHashCertificate2(hashName, 0, nullptr, stampedDigest.data(),
                               static_cast<DWORD>(stampedDigest.size()), hash, &hashSize) ||
        info.hash.size() != hashSize || std::memcmp(info.hash.data(), hash, hashSize)) {
        return std::nullopt;
    }
    const std::optional<FILETIME> when = ParseGeneralizedTime(info.genTime);
    if (!when || !TrustedTimeStamper(signer.get(), store.get(), *when)) {
        return std::nullopt;
    }
    return when;
}

}  // namespace

std::optional<FILETIME> VerifiedTimeStamp(HCRYPTMSG message) {
    std::vector<BYTE> signerInfo = Param(message, CMSG_SIGNER_INFO_PARAM);
    if (signerInfo.empty()) {
        return std::nullopt;
    }
    const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(signerInfo.data());
    // The signature's value, which the token stamps.
    const std::vector<BYTE> digest(signer->EncryptedHash.pbData,
                                   signer->EncryptedHash.pbData + signer->EncryptedHash.cbData);
    for (DWORD i = 0; i < signer->UnauthAttrs.cAttr; ++i) {
        const CRYPT_ATTRIBUTE& attribute = signer->UnauthAttrs.rgAttr[i];
        if (std::strcmp(attribute.pszObjId, szOID_RFC3161_counterSign) == 0 &&
            attribute.cValue == 1) {
            return VerifiedToken(attribute.rgValue[0], digest);
        }
    }
    return std::nullopt;
}
