// windows.h must come first: the security headers rely on its types.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "install_directory.h"
#include "install_directory_win.h"

namespace fs = std::filesystem;

namespace {

struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};
using Descriptor = std::unique_ptr<void, LocalFreer>;

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct FindCloser {
    void operator()(HANDLE h) const { FindClose(h); }
};

std::error_code LastError() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

std::error_code SystemError(DWORD error) {
    return std::error_code(static_cast<int>(error), std::system_category());
}

std::wstring SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!sid || !ConvertSidToStringSidW(sid, &text)) {
        return std::wstring();
    }
    const std::unique_ptr<wchar_t, LocalFreer> owned(text);
    return owned.get();
}

// The accounts that may change the install directory besides the user: they can change
// anything on the machine anyway.
constexpr std::array<const wchar_t*, 3> kTrustedAccounts = {
    L"S-1-5-18",                                                       // SYSTEM
    L"S-1-5-32-544",                                                   // Administrators
    L"S-1-5-80-956008885-3418522649-1831038044-1850970391-464781232",  // TrustedInstaller
};

// CREATOR OWNER stands for whoever makes an entry inside, who must have been able to create in
// the folder; OWNER RIGHTS for the folder's owner, which is judged on its own.
constexpr std::array<const wchar_t*, 2> kOwnerStandIns = {L"S-1-3-0", L"S-1-3-4"};

bool IsOneOf(const std::wstring& sid, const wchar_t* const* begin, const wchar_t* const* end) {
    for (auto it = begin; it != end; ++it) {
        if (sid == *it) {
            return true;
        }
    }
    return false;
}

bool IsTrustedAccount(const std::wstring& sid, const std::wstring& userSid) {
    return !sid.empty() &&
           (sid == userSid || IsOneOf(sid, kTrustedAccounts.begin(), kTrustedAccounts.end()));
}

// Writing or creating in the folder, or in whatever it passes an entry on to; deleting it; and
// changing its owner or list. The generic rights are counted as they are, unmapped.
constexpr ACCESS_MASK kChangingRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES |
    DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL | MAXIMUM_ALLOWED;

// An allowing entry of the kinds whose mask and SID stand where ACCESS_ALLOWED_ACE has them.
bool IsPlainAllowing(BYTE type) {
    return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
}

bool IsDenying(BYTE type) {
    return type == ACCESS_DENIED_ACE_TYPE || type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
           type == ACCESS_DENIED_CALLBACK_ACE_TYPE ||
           type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

Descriptor ProgramDescriptor(const fs::path& dir) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            InstallDirectorySddl(CurrentUserSid()).c_str(), SDDL_REVISION_1, &raw, nullptr)) {
        throw fs::filesystem_error("cannot build the install directory's access list", dir,
                                   LastError());
    }
    return Descriptor(raw);
}

bool Missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The install directory and its parent, outermost first; a root is not judged, since any
// account may create folders at the root of C:.
std::vector<fs::path> JudgedFolders(const fs::path& dir) {
    std::vector<fs::path> folders;
    const fs::path parent = dir.parent_path();
    if (!parent.empty() && parent != parent.root_path()) {
        folders.push_back(parent);
    }
    folders.push_back(dir);
    return folders;
}

[[noreturn]] void Refuse(const fs::path& folder, FolderFault::Kind kind) {
    throw InstallFolderRefused(FolderFault{folder, kind});
}

// A folder whose list cannot be read is never trusted, and a link is refused before its list is
// looked at: the list would be that of wherever it leads.
void RefuseUnreadableOrLink(const fs::path& folder, const FolderLook& look) {
    if (look.error) {
        throw fs::filesystem_error("cannot read the access list of", folder,
                                   SystemError(look.error));
    }
    if (look.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        Refuse(folder, FolderFault::Kind::Link);
    }
}

std::wstring OwnerOf(PSECURITY_DESCRIPTOR descriptor) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    return descriptor && GetSecurityDescriptorOwner(descriptor, &owner, &defaulted)
               ? SidText(owner)
               : std::wstring();
}

bool OwnedByTrusted(PSECURITY_DESCRIPTOR descriptor, const std::wstring& userSid) {
    return IsTrustedAccount(OwnerOf(descriptor), userSid);
}

bool OwnedBy(PSECURITY_DESCRIPTOR descriptor, const std::wstring& userSid) {
    return OwnerOf(descriptor) == userSid;
}

// What the walk inside needs to know of one entry's owner and list.
struct Judgement {
    bool ownerTrusted = false;
    bool ownedByUser = false;
    FolderVerdict verdict = FolderVerdict::OpenToOthers;
};

// Judges each distinct owner and list once: nearly every entry inside carries the list its
// folder passes on, and judging one turns each SID in it into text, about a twentieth of the
// walk's time. A descriptor is known by all of its bytes, so only the self-relative form, which
// holds the whole of it in one block, is remembered.
class Judgements {
  public:
    explicit Judgements(const std::wstring& userSid) : m_user(userSid) {}

    Judgement Of(PSECURITY_DESCRIPTOR descriptor) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (!descriptor || !GetSecurityDescriptorControl(descriptor, &control, &revision) ||
            !(control & SE_SELF_RELATIVE)) {
            return Judge(descriptor);
        }
        std::string bytes(static_cast<const char*>(descriptor),
                          GetSecurityDescriptorLength(descriptor));
        auto known = m_known.find(bytes);
        if (known == m_known.end()) {
            known = m_known.emplace(std::move(bytes), Judge(descriptor)).first;
        }
        return known->second;
    }

  private:
    Judgement Judge(PSECURITY_DESCRIPTOR descriptor) const {
        return {OwnedByTrusted(descriptor, m_user), OwnedBy(descriptor, m_user),
                JudgeFolder(descriptor, m_user)};
    }

    const std::wstring& m_user;
    std::unordered_map<std::string, Judgement> m_known;
};

// Refuses `folder` unless every entry below `dir` belongs to a trusted account, is no link
// and has a list that lets no other account change it. Entries set on one of the user's own
// entries outlast its folder's repair, which replaces only what was inherited, so with `repair`
// such an entry is given its folder's list to inherit and judged again.
void CheckContents(const fs::path& dir, const fs::path& folder, const FolderCalls& calls,
                   Judgements& judgements, bool repair) {
    for (const std::wstring& name : calls.list(dir)) {
        const fs::path entry = dir / name;
        FolderLook look = calls.look(entry);
        if (look.error) {
            throw fs::filesystem_error("cannot read the owner of", entry, SystemError(look.error));
        }
        const Judgement judged = judgements.Of(look.descriptor.get());
        if ((look.attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !judged.ownerTrusted) {
            Refuse(folder, FolderFault::Kind::OpenToOthers);
        }
        if (judged.verdict != FolderVerdict::Trusted) {
            if (!repair || !judged.ownedByUser) {
                Refuse(folder, FolderFault::Kind::OpenToOthers);
            }
            if (const DWORD error = calls.inherit(entry)) {
                throw fs::filesystem_error("cannot set the access list of", entry,
                                           SystemError(error));
            }
            look = calls.look(entry);
            if (look.error) {
                throw fs::filesystem_error("cannot read the access list of", entry,
                                           SystemError(look.error));
            }
            if ((look.attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                judgements.Of(look.descriptor.get()).verdict != FolderVerdict::Trusted) {
                Refuse(folder, FolderFault::Kind::OpenToOthers);
            }
        }
        if (look.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            CheckContents(entry, folder, calls, judgements, repair);
        }
    }
}

// Holds `folder`, trying again for about two seconds while someone else has it open: a scanner
// may, for a moment. One that stays open for deleting is refused, since whoever holds it may
// swap it for another whatever its list says now.
FolderLook HoldJudged(const fs::path& folder, const FolderCalls& calls) {
    FolderLook look;
    RetryWhileHeld(
        [&] {
            look = calls.hold(folder);
            return look.error == ERROR_SHARING_VIOLATION ? AttemptOutcome::Held
                                                         : AttemptOutcome::Done;
        },
        calls.sleep);
    if (look.error == ERROR_SHARING_VIOLATION) {
        Refuse(folder, FolderFault::Kind::OpenToOthers);
    }
    return look;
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
    const Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        throw std::system_error(LastError(), "cannot read the process's user");
    }
    const std::wstring text = SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    if (text.empty()) {
        throw std::system_error(LastError(), "cannot write the process's user as a SID");
    }
    return text;
}

FolderVerdict JudgeFolder(PSECURITY_DESCRIPTOR descriptor, const std::wstring& userSid) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!descriptor || !GetSecurityDescriptorOwner(descriptor, &owner, &defaulted)) {
        return FolderVerdict::OpenToOthers;
    }
    const std::wstring ownerSid = SidText(owner);
    BOOL present = FALSE;
    PACL dacl = nullptr;
    // No list at all lets everyone do everything.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl) {
        return FolderVerdict::OpenToOthers;
    }
    bool open = !IsTrustedAccount(ownerSid, userSid);
    bool allInherited = true;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        if (!GetAce(dacl, i, &raw)) {
            return FolderVerdict::OpenToOthers;
        }
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        allInherited = allInherited && (header->AceFlags & INHERITED_ACE);
        if (IsDenying(header->AceType)) {
            continue;
        }
        if (!IsPlainAllowing(header->AceType)) {
            open = true;
            continue;
        }
        // Allowed and callback-allowed entries share this layout up to the SID.
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        const std::wstring sid = SidText(const_cast<DWORD*>(&ace->SidStart));
        if ((ace->Mask & kChangingRights) && !IsTrustedAccount(sid, userSid) &&
            !IsOneOf(sid, kOwnerStandIns.begin(), kOwnerStandIns.end())) {
            open = true;
        }
    }
    if (!open) {
        return FolderVerdict::Trusted;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const bool inheritedList = !(control & SE_DACL_PROTECTED) && allInherited;
    return inheritedList && ownerSid == userSid ? FolderVerdict::LeftByOlderVersion
                                                : FolderVerdict::OpenToOthers;
}

namespace {

FolderLook LookThrough(const fs::path& folder, DWORD access, DWORD share) {
    FolderLook look;
    // The folder itself, never what a link of that name points to.
    const HANDLE raw =
        CreateFileW(folder.c_str(), access, share, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        look.error = GetLastError();
        return look;
    }
    look.handle.reset(raw, HandleCloser());
    // The attributes alone: the whole of the file's information asks about the volume too,
    // which would cost a walk of a few thousand entries most of its time.
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(raw, FileAttributeTagInfo, &info, sizeof(info))) {
        look.error = GetLastError();
        return look;
    }
    look.attributes = info.FileAttributes;
    constexpr SECURITY_INFORMATION kWanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    auto descriptor = std::make_shared<std::vector<unsigned char>>(1024);
    DWORD needed = 0;
    while (!GetKernelObjectSecurity(raw, kWanted, descriptor->data(),
                                    static_cast<DWORD>(descriptor->size()), &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= descriptor->size()) {
            look.error = GetLastError();
            return look;
        }
        descriptor->resize(needed);
    }
    look.descriptor = std::shared_ptr<void>(descriptor, descriptor->data());
    return look;
}

}  // namespace

FolderLook LookAtFolder(const fs::path& folder) {
    FolderLook look = LookThrough(folder, FILE_READ_ATTRIBUTES | READ_CONTROL,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    look.handle.reset();
    return look;
}

FolderLook HoldFolder(const fs::path& folder) {
    FolderLook look = LookThrough(folder, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (look.error) {
        look.handle.reset();
    }
    return look;
}

std::vector<std::wstring> ListFolder(const fs::path& folder) {
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        throw fs::filesystem_error("cannot list", folder, LastError());
    }
    const std::unique_ptr<void, FindCloser> closer(find);
    std::vector<std::wstring> names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileW(find, &data));
    if (GetLastError() != ERROR_NO_MORE_FILES) {
        throw fs::filesystem_error("cannot list", folder, LastError());
    }
    return names;
}

namespace {

// Sets the list through a handle that names `path` itself and no link.
DWORD SetListThroughHandle(const fs::path& path, SECURITY_INFORMATION information, PACL dacl) {
    const HANDLE raw =
        CreateFileW(path.c_str(), READ_CONTROL | WRITE_DAC,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    const Handle handle(raw);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle.get(), &info)) {
        return GetLastError();
    }
    // Replaced by a link since it was looked at: the look that follows refuses it.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return ERROR_SUCCESS;
    }
    return SetSecurityInfo(handle.get(), SE_FILE_OBJECT, information, nullptr, nullptr, dacl,
                           nullptr);
}

}  // namespace

DWORD ProtectFolder(const fs::path& folder, PACL dacl) {
    // The system passes the new inheritable entries on to what the folder holds.
    return SetListThroughHandle(
        folder, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, dacl);
}

DWORD InheritList(const fs::path& entry) {
    // An empty list of its own, no longer protected: what the folder passes on is all it keeps.
    ACL empty;
    if (!InitializeAcl(&empty, sizeof(empty), ACL_REVISION)) {
        return GetLastError();
    }
    return SetListThroughHandle(
        entry, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, &empty);
}

HeldFolders CreateInstallDirectory(const fs::path& dir) {
    return CreateInstallDirectoryWith(dir, FolderCalls{}, true);
}

HeldFolders CheckInstallDirectory(const fs::path& dir) {
    return CreateInstallDirectoryWith(dir, FolderCalls{}, false);
}

HeldFolders CreateInstallDirectoryWith(const fs::path& dir, const FolderCalls& calls, bool repair) {
    const std::vector<fs::path> judged = JudgedFolders(dir);
    auto held = std::make_shared<InstallFolderHold>();
    Descriptor ours;
    const auto make = [&](const fs::path& folder) {
        if (!ours) {
            ours = ProgramDescriptor(dir);
        }
        // Each folder is given the list itself, so the install directory is protected even
        // when a parent that already existed is not.
        SECURITY_ATTRIBUTES attributes{sizeof(attributes), ours.get(), FALSE};
        if (calls.makeFolder(folder.c_str(), &attributes)) {
            return true;
        }
        const std::error_code error = LastError();
        if (error.value() != ERROR_ALREADY_EXISTS) {
            throw fs::filesystem_error("cannot create directory", folder, error);
        }
        return false;
    };

    // Above the judged folders only what is missing matters.
    std::vector<fs::path> above;
    for (fs::path p = judged.front().parent_path(); !p.empty() && !fs::exists(p);
         p = p.parent_path()) {
        above.push_back(p);
        if (p == p.parent_path()) {
            break;
        }
    }
    if (!above.empty() && !repair) {
        throw fs::filesystem_error("cannot check the install directory", above.back(),
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    }
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        if (!make(*it) && !fs::is_directory(*it)) {
            throw fs::filesystem_error("cannot create directory", *it,
                                       std::make_error_code(std::errc::not_a_directory));
        }
    }

    std::wstring user;
    // The outermost folder whose contents are judged: the install directory's, or the whole of
    // a repaired folder's, into which anyone could write until now.
    std::optional<fs::path> contents;
    for (const fs::path& folder : judged) {
        FolderLook look = HoldJudged(folder, calls);
        bool made = false;
        if (Missing(look.error)) {
            if (!repair) {
                throw fs::filesystem_error("cannot check the install directory", folder,
                                           SystemError(look.error));
            }
            // Made here, or made meanwhile by another program and judged as one that was there.
            made = make(folder);
            look = HoldJudged(folder, calls);
        }
        RefuseUnreadableOrLink(folder, look);
        held->handles.push_back(look.handle);
        if (made) {
            continue;  // with the program's own list, and empty
        }
        if (!(look.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            throw fs::filesystem_error("cannot create the install directory", folder,
                                       std::make_error_code(std::errc::not_a_directory));
        }
        if (user.empty()) {
            user = CurrentUserSid();
        }
        const FolderVerdict verdict = JudgeFolder(look.descriptor.get(), user);
        if (verdict == FolderVerdict::Trusted) {
            if (folder == dir && !contents) {
                contents = dir;
            }
            continue;
        }
        if (verdict == FolderVerdict::OpenToOthers || !repair) {
            Refuse(folder, FolderFault::Kind::OpenToOthers);
        }
        if (!ours) {
            ours = ProgramDescriptor(dir);
        }
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL dacl = nullptr;
        GetSecurityDescriptorDacl(ours.get(), &present, &dacl, &defaulted);
        if (const DWORD error = calls.protect(folder, dacl)) {
            throw fs::filesystem_error("cannot set the access list of", folder, SystemError(error));
        }
        // Judged again as it now stands: the repair must have closed it.
        look = calls.look(folder);
        RefuseUnreadableOrLink(folder, look);
        if (JudgeFolder(look.descriptor.get(), user) != FolderVerdict::Trusted) {
            Refuse(folder, FolderFault::Kind::OpenToOthers);
        }
        // Until now anyone could write in it, and what another account made there stays
        // theirs, list and all: a library beside the tool, say.
        if (!contents) {
            contents = folder;
        }
    }
    if (contents) {
        Judgements judgements(user);
        CheckContents(*contents, *contents, calls, judgements, repair);
    }
    return held;
}
