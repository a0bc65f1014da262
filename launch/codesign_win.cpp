// windows.h must come first: the trust headers rely on its types. The chain's parameters carry
// the fetch time-out only with their extra fields.
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "build_settings.h"
#include "certificate_chain_win.h"
#include "codesign.h"
#include "install_directory_win.h"
#include "publisher_pins.h"
#include "time_stamp_win.h"

namespace fs = std::filesystem;

namespace {

// Each fetch of a missing certificate, of a root that Windows adds on demand, or of a
// revocation answer waits at most this long; the revocation answers all together too.
constexpr DWORD kFetchTimeoutMs = 10000;
// How long the check waits for the fetches as a whole, so that it ends within 15 s whatever the
// network does; what has not arrived by then is checked as the machine already knows it.
constexpr std::chrono::milliseconds kFetchBudget{12000};

// "\\?\C:\x" and "C:/x" name the same file as "C:\x"; case does not matter on Windows.
std::wstring Comparable(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        path = L"\\\\" + path.substr(8);
    } else if (path.rfind(L"\\\\?\\", 0) == 0) {
        path = path.substr(4);
    }
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return path;
}

// True when the held file is the one at `entry`: a folder on the way that is a junction or a
// link to somewhere else gives the held file another final name.
bool IsHeldAt(HANDLE file, const fs::path& entry) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return false;
        }
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(length);
    }
    std::error_code error;
    const fs::path expected = fs::absolute(entry, error);
    if (error) {
        return false;
    }
    const std::wstring a = Comparable(name), b = Comparable(expected.native());
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The volume and the number that name a file or folder there, whatever it is called.
bool SameObject(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x;
    BY_HANDLE_FILE_INFORMATION y;
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// True when the folder that `entry` names lies in is the install directory held since its
// check: names alone may mislead, and a folder held so cannot be renamed or replaced.
bool InHeldFolder(const fs::path& entry, const HeldFolders& folders) {
    if (!folders || folders->handles.empty() || !folders->handles.back()) {
        return false;
    }
    const HANDLE raw =
        CreateFileW(entry.parent_path().c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::unique_ptr<void, decltype(&CloseHandle)> folder(raw, CloseHandle);
    return SameObject(folder.get(), folders->handles.back().get());
}

// A verification keeps state until it is closed, whatever its verdict. It reads the file
// through the held handle and fetches nothing: what the chains need was fetched before.
class Verification {
  public:
    Verification(const fs::path& entry, HANDLE file) {
        m_file.cbStruct = sizeof(m_file);
        m_file.pcwszFilePath = entry.c_str();
        m_file.hFile = file;
        m_data.cbStruct = sizeof(m_data);
        m_data.dwUIChoice = WTD_UI_NONE;
        // Revocation is decided on the fetching chains, where an answer that cannot be had
        // stays unknown instead of refusing.
        m_data.fdwRevocationChecks = WTD_REVOKE_NONE;
        m_data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
        m_data.dwUnionChoice = WTD_CHOICE_FILE;
        m_data.pFile = &m_file;
        m_data.dwStateAction = WTD_STATEACTION_VERIFY;
        m_status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &m_action, &m_data);
    }
    ~Verification() {
        m_data.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &m_action, &m_data);
    }
    Verification(const Verification&) = delete;
    Verification& operator=(const Verification&) = delete;

    bool accepted() const { return m_status == ERROR_SUCCESS; }

    // The chain the verification built for the signer (index 0) or for the time stamp's
    // signers (1 on), or null.
    PCCERT_CHAIN_CONTEXT chain(DWORD index) const {
        const CRYPT_PROVIDER_SGNR* signer = this->signer();
        if (!signer) {
            return nullptr;
        }
        if (index == 0) {
            return signer->pChainContext;
        }
        return index <= signer->csCounterSigners
                   ? signer->pasCounterSigners[index - 1].pChainContext
                   : nullptr;
    }

    DWORD chains() const {
        const CRYPT_PROVIDER_SGNR* signer = this->signer();
        return signer ? 1 + signer->csCounterSigners : 0;
    }

    // The certificates the signature carries, for building its chains again.
    Store signatureStore() const {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(m_data.hWVTStateData);
        if (!provider || !provider->hMsg) {
            return nullptr;
        }
        return Store(CertOpenStore(CERT_STORE_PROV_MSG, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                   0, provider->hMsg));
    }

    // The signature's message, whose signer information the time stamp is read from.
    HCRYPTMSG message() const {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(m_data.hWVTStateData);
        return provider ? provider->hMsg : nullptr;
    }

    // The signer's own certificate, or null.
    PCCERT_CONTEXT signerCertificate() const {
        const PCCERT_CHAIN_CONTEXT signerChain = chain(0);
        if (!signerChain || signerChain->cChain == 0 || signerChain->rgpChain[0]->cElement == 0) {
            return nullptr;
        }
        return signerChain->rgpChain[0]->rgpElement[0]->pCertContext;
    }

  private:
    const CRYPT_PROVIDER_SGNR* signer() const {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(m_data.hWVTStateData);
        return provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    }

    GUID m_action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO m_file{};
    WINTRUST_DATA m_data{};
    LONG m_status;
};

// Some verifiers, Wine's among them, accept a signature whose certificates lead to no root the
// machine trusts, that expired or are not valid yet, that are certified for another use, or
// that lie under a certificate that is no CA. So the signer's chain is built again here, for
// code signing, at `when` (now when null), from what the machine knows and the signature
// carries, and any of these refuses it; revocation is judged on the fetching chains.
bool SignerChainValid(PCCERT_CONTEXT signer, HCERTSTORE signatureStore, FILETIME* when) {
    const Chain chain = ChainForUsage(signer, signatureStore, when, szOID_PKIX_KP_CODE_SIGNING);
    if (!chain) {
        return false;
    }
    constexpr DWORD kRefused =
        CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
        CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_CYCLIC | CERT_TRUST_IS_NOT_TIME_VALID |
        CERT_TRUST_INVALID_BASIC_CONSTRAINTS | CERT_TRUST_IS_NOT_VALID_FOR_USAGE |
        CERT_TRUST_IS_REVOKED | CERT_TRUST_INVALID_EXTENSION |
        CERT_TRUST_INVALID_POLICY_CONSTRAINTS | CERT_TRUST_INVALID_NAME_CONSTRAINTS;
    return (chain->TrustStatus.dwErrorStatus & kRefused) == 0;
}

// Valid now, or, for a certificate that has expired since, at the moment a time stamp that
// holds vouches for: the signature was made while it was valid.
bool SignerValid(const Verification& verification, PCCERT_CONTEXT signer) {
    const Store store = verification.signatureStore();
    if (!store) {
        return false;
    }
    if (SignerChainValid(signer, store.get(), nullptr)) {
        return true;
    }
    std::optional<FILETIME> stamped = VerifiedTimeStamp(verification.message());
    return stamped && SignerChainValid(signer, store.get(), &*stamped);
}

// Builds the chain of each of `leaves` with an engine that may fetch (missing intermediates
// through the certificates' addresses, roots through Windows' own root update, revocation
// answers), each fetch bounded; what it fetched is cached for the verification that follows.
// True when a certificate of a chain is known to be revoked; an answer that cannot be had
// leaves it unknown.
bool FetchChains(const std::vector<Certificate>& leaves, HCERTSTORE signatureStore) {
    CERT_CHAIN_ENGINE_CONFIG config{};
    config.cbSize = sizeof(config);
    config.dwUrlRetrievalTimeout = kFetchTimeoutMs;
    HCERTCHAINENGINE rawEngine = nullptr;
    if (!CertCreateCertificateChainEngine(&config, &rawEngine)) {
        return false;
    }
    const Engine engine(rawEngine);
    bool revoked = false;
    for (const Certificate& leaf : leaves) {
        CERT_CHAIN_PARA para{};
        para.cbSize = sizeof(para);
        para.dwUrlRetrievalTimeout = kFetchTimeoutMs;
        PCCERT_CHAIN_CONTEXT rawChain = nullptr;
        if (CertGetCertificateChain(engine.get(), leaf.get(), nullptr, signatureStore, &para,
                                    CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT |
                                        CERT_CHAIN_REVOCATION_ACCUMULATIVE_TIMEOUT,
                                    nullptr, &rawChain)) {
            const Chain chain(rawChain);
            revoked = revoked || (chain->TrustStatus.dwErrorStatus & CERT_TRUST_IS_REVOKED) != 0;
        }
    }
    return revoked;
}

// Fetches the chains of the signature's signers on a thread of their own and waits for them
// within the budget; a late answer is left to its thread, which owns copies of what it needs.
bool KnownRevoked(const Verification& verification) {
    std::vector<Certificate> leaves;
    for (DWORD i = 0; i < verification.chains(); ++i) {
        const PCCERT_CHAIN_CONTEXT chain = verification.chain(i);
        if (chain && chain->cChain > 0 && chain->rgpChain[0]->cElement > 0) {
            leaves.emplace_back(
                CertDuplicateCertificateContext(chain->rgpChain[0]->rgpElement[0]->pCertContext));
        }
    }
    auto store = std::make_shared<Store>(verification.signatureStore());
    auto fetch = std::make_shared<std::packaged_task<bool()>>(
        [leaves = std::make_shared<std::vector<Certificate>>(std::move(leaves)), store] {
            return FetchChains(*leaves, store->get());
        });
    std::future<bool> revoked = fetch->get_future();
    try {
        std::thread([fetch] { (*fetch)(); }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return revoked.wait_for(kFetchBudget) == std::future_status::ready && revoked.get();
}

}  // namespace

bool VerifyCodeSignature(const fs::path& entry, const EntryHold& hold) {
    const HANDLE file = static_cast<HANDLE>(hold.handle());
    if (!file || !IsHeldAt(file, entry) || !InHeldFolder(entry, hold.folders())) {
        return false;
    }
    {
        const Verification first(entry, file);
        if (!first.signerCertificate() || KnownRevoked(first)) {
            return false;
        }
    }
    const Verification verification(entry, file);
    const PCCERT_CONTEXT signer = verification.signerCertificate();
    const bool anyPublisher =
        build_settings::kAllowUnsigned && build_settings::kWindowsPublisher[0] == '\0';
    return verification.accepted() && signer && SignerValid(verification, signer) &&
           (anyPublisher ||
            IsPinnedPublisher(
                PublisherPin(std::string(reinterpret_cast<const char*>(signer->pbCertEncoded),
                                         signer->cbCertEncoded)),
                build_settings::kWindowsPublisher));
}
