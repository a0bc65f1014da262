// windows.h must come first: the trust headers rely on its types.
#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "codesign.h"

namespace {

// A verification keeps state until it is closed, whatever its verdict.
class Verification {
  public:
    explicit Verification(const std::filesystem::path& entry) {
        m_file.cbStruct = sizeof(m_file);
        m_file.pcwszFilePath = entry.c_str();
        m_data.cbStruct = sizeof(m_data);
        m_data.dwUIChoice = WTD_UI_NONE;
        // Revocation of the signer's chain (the root is trusted by being in the store, not by
        // a list) is looked up only in what Windows has cached: no list, answer or missing
        // certificate is fetched, so a firewall that drops packets cannot hold the check up;
        // the signature carries its intermediates. A revocation Windows already knows of still
        // rejects; one it cannot learn offline counts as unknown, which the Authenticode
        // policy accepts unless the machine's policy says otherwise.
        m_data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
        m_data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | WTD_CACHE_ONLY_URL_RETRIEVAL;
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

    // Some verifiers, Wine's among them, accept a signature whose certificates lead to no root
    // the machine trusts. The chain the verification built for the signer tells, so that case
    // is refused here whatever the verdict; where the verdict already covers it, this changes
    // nothing.
    bool signerChainTrusted() const {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(m_data.hWVTStateData);
        if (!provider) {
            return false;
        }
        CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
        if (!signer || !signer->pChainContext) {
            return false;
        }
        constexpr DWORD kUntrusted = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                                     CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_CYCLIC;
        return (signer->pChainContext->TrustStatus.dwErrorStatus & kUntrusted) == 0;
    }

  private:
    GUID m_action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO m_file{};
    WINTRUST_DATA m_data{};
    LONG m_status;
};

}  // namespace

bool VerifyCodeSignature(const std::filesystem::path& entry) {
    const Verification verification(entry);
    return verification.accepted() && verification.signerChainTrusted();
}
