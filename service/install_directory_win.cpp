// windows.h must come first: the security headers rely on its types.
#include <windows.h>

#include <sddl.h>

#include <memory>
#include <system_error>
#include <vector>

#include "install_directory.h"
#include "install_directory_win.h"

namespace fs = std::filesystem;

namespace {

struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};

std::error_code LastError() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

}  // namespace

std::wstring InstallDirectorySddl(const std::wstring& userSid) {
    // P: the parent's inheritable entries do not apply. OICI: each entry is passed on to the
    // files (OI) and folders (CI) inside. FA is FILE_ALL_ACCESS; 0x1200a9 is FILE_GENERIC_READ
    // with FILE_GENERIC_EXECUTE: list, read, run and traverse, but neither write nor delete.
    return L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + userSid +
           L")(A;OICI;0x1200a9;;;BU)";
}

std::wstring CurrentUserSid() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        throw std::system_error(LastError(), "cannot open the process's token");
    }
    const std::unique_ptr<void, HandleCloser> token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        throw std::system_error(LastError(), "cannot read the process's user");
    }
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        throw std::system_error(LastError(), "cannot write the process's user as a SID");
    }
    const std::unique_ptr<wchar_t, LocalFreer> owned(text);
    return owned.get();
}

void CreateInstallDirectory(const fs::path& dir) {
    CreateInstallDirectoryWith(dir, CreateDirectoryW);
}

void CreateInstallDirectoryWith(const fs::path& dir, const MakeFolder& makeFolder) {
    std::vector<fs::path> missing;
    for (fs::path p = dir; !fs::exists(p); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) {
            break;
        }
    }
    if (missing.empty()) {
        if (!fs::is_directory(dir)) {
            throw fs::filesystem_error("cannot create the install directory", dir,
                                       std::make_error_code(std::errc::not_a_directory));
        }
        return;
    }

    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            InstallDirectorySddl(CurrentUserSid()).c_str(), SDDL_REVISION_1, &raw, nullptr)) {
        throw fs::filesystem_error("cannot build the install directory's access list", dir,
                                   LastError());
    }
    const std::unique_ptr<void, LocalFreer> descriptor(raw);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.get(), FALSE};
    // Outermost first; each folder is given the list itself, so the install directory is
    // protected even when a parent that already existed is not.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!makeFolder(it->c_str(), &attributes)) {
            const std::error_code error = LastError();
            // Another program may have made it meanwhile; then it is theirs, as it is.
            if (error.value() == ERROR_ALREADY_EXISTS && fs::is_directory(*it)) {
                continue;
            }
            throw fs::filesystem_error("cannot create directory", *it, error);
        }
    }
}
