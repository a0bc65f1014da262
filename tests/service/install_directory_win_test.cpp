// The Windows install directory's access list: the list the program builds, read back entry by
// entry, and what each folder it makes is made with. Wine neither keeps nor enforces a folder's
// access list, so who may then do what rests on Windows' own access check.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "install_directory.h"
#include "install_directory_win.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};
using Descriptor = std::unique_ptr<void, LocalFreer>;

Descriptor FromSddl(const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                     &raw, nullptr))
        << GetLastError();
    return Descriptor(raw);
}

std::wstring SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) {
        return L"?";
    }
    const std::unique_ptr<wchar_t, LocalFreer> owned(text);
    return owned.get();
}

struct Ace {
    std::wstring sid;
    BYTE type;
    BYTE flags;
    ACCESS_MASK mask;
    bool operator==(const Ace& o) const {
        return sid == o.sid && type == o.type && flags == o.flags && mask == o.mask;
    }
};

std::ostream& operator<<(std::ostream& os, const Ace& a) {
    return os << std::string(a.sid.begin(), a.sid.end()) << " type " << int(a.type) << " flags "
              << int(a.flags) << " mask 0x" << std::hex << a.mask << std::dec;
}

struct Dacl {
    bool present = false;
    bool isProtected = false;
    std::vector<Ace> aces;
};

Dacl Read(PSECURITY_DESCRIPTOR sd) {
    Dacl result;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    result.isProtected = (control & SE_DACL_PROTECTED) != 0;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted) || !present || !acl) {
        return result;
    }
    result.present = true;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* raw = nullptr;
        if (!GetAce(acl, i, &raw)) {
            continue;
        }
        const auto* header = static_cast<ACE_HEADER*>(raw);
        // Allowed and denied entries share their layout.
        const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        result.aces.push_back({SidText(const_cast<DWORD*>(&ace->SidStart)), header->AceType,
                               header->AceFlags, ace->Mask});
    }
    return result;
}

constexpr BYTE kPassedOn = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
constexpr ACCESS_MASK kReadAndExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

std::vector<Ace> ExpectedAces(const std::wstring& user) {
    return {
        {L"S-1-5-18", ACCESS_ALLOWED_ACE_TYPE, kPassedOn, FILE_ALL_ACCESS},      // SYSTEM
        {L"S-1-5-32-544", ACCESS_ALLOWED_ACE_TYPE, kPassedOn, FILE_ALL_ACCESS},  // Administrators
        {user, ACCESS_ALLOWED_ACE_TYPE, kPassedOn, FILE_ALL_ACCESS},
        {L"S-1-5-32-545", ACCESS_ALLOWED_ACE_TYPE, kPassedOn, kReadAndExecute},  // Users
    };
}

TEST(InstallDirectoryAcl, FullControlForSystemAdministratorsAndTheUserReadAndRunForUsers) {
    const std::wstring user = L"S-1-5-21-1111111111-2222222222-3333333333-1001";
    const Descriptor sd = FromSddl(InstallDirectorySddl(user));
    ASSERT_TRUE(sd);
    const Dacl dacl = Read(sd.get());
    ASSERT_TRUE(dacl.present) << "no access list means full control for everyone";
    EXPECT_TRUE(dacl.isProtected) << "the root of C:'s entries would be passed on";
    EXPECT_EQ(dacl.aces, ExpectedAces(user));
}

TEST(InstallDirectoryAcl, UsersCanNeitherWriteNorDeleteNorChangeTheList) {
    const ACCESS_MASK forbidden[] = {
        FILE_WRITE_DATA, FILE_APPEND_DATA, FILE_WRITE_EA, FILE_DELETE_CHILD, FILE_WRITE_ATTRIBUTES,
        DELETE,          WRITE_DAC,        WRITE_OWNER,   GENERIC_WRITE,     GENERIC_ALL};
    const Dacl dacl = Read(FromSddl(InstallDirectorySddl(L"S-1-5-21-1-2-3-1001")).get());
    for (const Ace& ace : dacl.aces) {
        if (ace.sid == L"S-1-5-32-545") {
            for (const ACCESS_MASK right : forbidden) {
                EXPECT_EQ(ace.mask & right, 0u) << "Users hold right 0x" << std::hex << right;
            }
            EXPECT_EQ(ace.mask & FILE_TRAVERSE, static_cast<ACCESS_MASK>(FILE_TRAVERSE));
            EXPECT_EQ(ace.mask & FILE_LIST_DIRECTORY,
                      static_cast<ACCESS_MASK>(FILE_LIST_DIRECTORY));
        }
    }
}

// Wine hands back a list of its own making for every folder, so what each folder is made with
// is seen at the call that makes it.
TEST(InstallDirectoryAcl, EveryFolderMadeGetsTheListForThisUserAndOneThatExistedIsLeftAlone) {
    const TempDir dir;
    const fs::path existing = dir.path() / "Existing";
    fs::create_directories(existing);
    const fs::path install = existing / "Teval" / fs::u8path(u8"nV420Updater \u017c");

    struct Made {
        fs::path folder;
        Dacl dacl;
    };
    std::vector<Made> made;
    const MakeFolder recording = [&](LPCWSTR folder, LPSECURITY_ATTRIBUTES attributes) {
        made.push_back({folder, attributes && attributes->lpSecurityDescriptor
                                    ? Read(attributes->lpSecurityDescriptor)
                                    : Dacl{}});
        if (attributes) {
            EXPECT_FALSE(attributes->bInheritHandle);
        }
        return CreateDirectoryW(folder, attributes);
    };
    CreateInstallDirectoryWith(install, recording);

    ASSERT_TRUE(fs::is_directory(install));
    ASSERT_EQ(made.size(), 2u) << "only the missing folders are made, and nothing else is touched";
    EXPECT_EQ(made[0].folder, install.parent_path());
    EXPECT_EQ(made[1].folder, install);
    const std::vector<Ace> expected = ExpectedAces(CurrentUserSid());
    for (const Made& m : made) {
        EXPECT_TRUE(m.dacl.present) << m.folder;
        EXPECT_TRUE(m.dacl.isProtected) << m.folder;
        EXPECT_EQ(m.dacl.aces, expected) << m.folder;
    }

    // Made again, nothing is made.
    made.clear();
    EXPECT_NO_THROW(CreateInstallDirectoryWith(install, recording));
    EXPECT_TRUE(made.empty());
    EXPECT_NO_THROW(CreateInstallDirectory(install));
}

TEST(InstallDirectoryAcl, TheUserIsThisProcessesAccount) {
    const std::wstring sid = CurrentUserSid();
    EXPECT_EQ(sid.rfind(L"S-1-5-", 0), 0u) << std::string(sid.begin(), sid.end());
}

TEST(InstallDirectoryAcl, AFolderThatCannotBeMadeThrowsWithItsPathAndTheReason) {
    const TempDir dir;
    const fs::path file = dir.path() / "file";
    WriteFile(file, "");
    const struct {
        const char* what;
        fs::path target;
    } cases[] = {
        {"a file in the way", file / "Teval"},
        {"the directory is a file", file},
    };
    for (const auto& c : cases) {
        try {
            CreateInstallDirectory(c.target);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const fs::filesystem_error& e) {
            EXPECT_TRUE(e.code()) << c.what;
            EXPECT_FALSE(e.path1().empty()) << c.what;
        }
    }
}

}  // namespace
