// The Windows install directory's access list and its check: the list the program builds, read
// back entry by entry; what each folder it makes is made with; and the verdict on folders that
// exist already, whose owners, lists and links are given through the check's calls. Wine neither
// keeps nor enforces a folder's access list and makes no junction, so who may then do what rests
// on Windows' own access check.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install_directory.h"
#include "install_directory_win.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Strings, SIDs and descriptors handed out by the Windows conversion functions come from
// LocalAlloc, so they must go back through LocalFree and not through delete.
struct LocalFreer {
    // LocalFree accepts null, which matters where a shared_ptr is given this deleter, since
    // shared_ptr calls its deleter even for a null pointer.
    void operator()(void* p) const { LocalFree(p); }
};
using Descriptor = std::unique_ptr<void, LocalFreer>;

// The caller owns the result. A string that does not parse marks the test as failed but still
// returns, with a null descriptor, so a test that goes on to use it asserts on it first.
Descriptor FromSddl(const std::wstring& sddl) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                     &raw, nullptr))
        << GetLastError();
    return Descriptor(raw);
}

// A SID that cannot be written as text becomes "?", which matches no expected entry, so the
// comparison fails with a readable difference.
std::wstring SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) {
        return L"?";
    }
    // The buffer is owned before it is copied, so it is freed even if building the returned string
    // throws. The copy is made before the owner goes out of scope.
    const std::unique_ptr<wchar_t, LocalFreer> owned(text);
    return owned.get();
}

// One access entry as a plain value. It holds the SID as text and not as a pointer into the list,
// so it can outlive the descriptor it was read from.
struct Ace {
    std::wstring sid;
    BYTE type;
    BYTE flags;
    ACCESS_MASK mask;
    // Comparing vectors of entries in EXPECT_EQ rests on this. All four parts count, so an entry
    // with the right mask but other inheritance flags is a mismatch.
    bool operator==(const Ace& o) const {
        return sid == o.sid && type == o.type && flags == o.flags && mask == o.mask;
    }
};

// Lets a failed comparison print the entries. A SID's text is plain ASCII, so narrowing it
// character by character loses nothing; type and flags are cast to int because a BYTE would be
// printed as a character. The stream is set back to decimal for whatever is printed next.
std::ostream& operator<<(std::ostream& os, const Ace& a) {
    return os << std::string(a.sid.begin(), a.sid.end()) << " type " << int(a.type) << " flags "
              << int(a.flags) << " mask 0x" << std::hex << a.mask << std::dec;
}

// A list as the tests compare it. With present false there is no list to enforce, which on Windows
// grants everyone full access; present true with no aces is the opposite, a list that lets nobody
// in.
struct Dacl {
    bool present = false;
    bool isProtected = false;
    std::vector<Ace> aces;
};

// Copies all it needs out of the descriptor, so the result stays valid after the descriptor is
// freed. That is why callers may pass a temporary one, or one that lives only as long as a call.
Dacl Read(PSECURITY_DESCRIPTOR sd) {
    Dacl result;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    // The protected bit, "P" in SDDL, keeps the parent folder's entries from being inherited. It
    // belongs to the descriptor and not to the list, so it has to be read separately.
    result.isProtected = (control & SE_DACL_PROTECTED) != 0;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    // A descriptor may say that it has a list and still give a null pointer. That means
    // unrestricted access just as a missing list does, so both end as present false.
    if (!GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted) || !present || !acl) {
        return result;
    }
    result.present = true;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* raw = nullptr;
        if (!GetAce(acl, i, &raw)) {
            continue;
        }
        // An entry begins with its header, so the same address can be read as the bare header or
        // as the whole entry.
        const auto* header = static_cast<ACE_HEADER*>(raw);
        // Allowed and denied entries share their layout.
        const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        // The SID is stored inside the entry and starts at SidStart, so the address of that field
        // is the SID. The const_cast is needed because PSID is not a pointer to const; SidText
        // just reads it.
        result.aces.push_back({SidText(const_cast<DWORD*>(&ace->SidStart)), header->AceType,
                               header->AceFlags, ace->Mask});
    }
    return result;
}

// Files (object) and folders (container) made inside both inherit the entry. In SDDL this is
// "OICI".
constexpr BYTE kPassedOn = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
// In numbers 0x120089 | 0x1200a0 = 0x1200a9, the mask that the SDDL strings further down give to
// Users.
constexpr ACCESS_MASK kReadAndExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

// The order is part of the expectation: the vectors are compared position by position, so the same
// four entries in another order would fail.
std::vector<Ace> ExpectedAces(const std::wstring& user) {
    return {
        {L"S-1-5-18", ACCESS_ALLOWED_ACE_TYPE, kPassedOn, FILE_ALL_ACCESS},      // SYSTEM
        {L"S-1-5-32-544", ACCESS_ALLOWED_ACE_TYPE, kPassedOn, FILE_ALL_ACCESS},  // Administrators
        {user, ACCESS_ALLOWED_ACE_TYPE, kPassedOn, FILE_ALL_ACCESS},
        {L"S-1-5-32-545", ACCESS_ALLOWED_ACE_TYPE, kPassedOn, kReadAndExecute},  // Users
    };
}

// Compares the whole list, so an extra entry fails the test just as a missing or altered one does.
// The user's SID is passed in, which makes the result independent of the account that runs the
// test.
TEST(InstallDirectoryAcl, FullControlForSystemAdministratorsAndTheUserReadAndRunForUsers) {
    const std::wstring user = L"S-1-5-21-1111111111-2222222222-3333333333-1001";
    const Descriptor sd = FromSddl(InstallDirectorySddl(user));
    // Stops here on a failed conversion, because Read must not be given a null descriptor.
    ASSERT_TRUE(sd);
    const Dacl dacl = Read(sd.get());
    ASSERT_TRUE(dacl.present) << "no access list means full control for everyone";
    EXPECT_TRUE(dacl.isProtected) << "the root of C:'s entries would be passed on";
    EXPECT_EQ(dacl.aces, ExpectedAces(user));
}

TEST(InstallDirectoryAcl, UsersCanNeitherWriteNorDeleteNorChangeTheList) {
    // The rights are tried one at a time so that a failure names the one that is held. The generic
    // rights are included because they are bits of their own in a mask: an entry holding
    // GENERIC_ALL need not show any of the specific write bits.
    const ACCESS_MASK forbidden[] = {
        FILE_WRITE_DATA, FILE_APPEND_DATA, FILE_WRITE_EA, FILE_DELETE_CHILD, FILE_WRITE_ATTRIBUTES,
        DELETE,          WRITE_DAC,        WRITE_OWNER,   GENERIC_WRITE,     GENERIC_ALL};
    // The temporary descriptor lives until the end of this statement, which is long enough because
    // Read copies what it returns.
    const Dacl dacl = Read(FromSddl(InstallDirectorySddl(L"S-1-5-21-1-2-3-1001")).get());
    for (const Ace& ace : dacl.aces) {
        if (ace.sid == L"S-1-5-32-545") {
            for (const ACCESS_MASK right : forbidden) {
                EXPECT_EQ(ace.mask & right, 0u) << "Users hold right 0x" << std::hex << right;
            }
            // What Users must keep: entering the folder and listing it. These are the bits 0x20
            // and 0x1, both contained in 0x1200a9.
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
    // Made directly and not through the recorded call, so it must not turn up among the folders
    // made below.
    fs::create_directories(existing);
    // Two levels are missing, so the parent has to be made with the list as well. The last name
    // holds a space and a letter outside ASCII, which must reach the call unchanged.
    const fs::path install = existing / "Teval" / fs::u8path(u8"nV420Updater \u017c");

    struct Made {
        fs::path folder;
        Dacl dacl;
    };
    std::vector<Made> made;
    FolderCalls calls;
    // Replaces just the call that makes a folder; it records what it was given and then really
    // makes the folder, so the run goes on as usual.
    calls.makeFolder = [&](LPCWSTR folder, LPSECURITY_ATTRIBUTES attributes) {
        // The descriptor is read during the call, since nothing promises that it exists
        // afterwards. Without attributes or a descriptor an empty Dacl is recorded, and the check
        // of present below then fails instead of the test crashing here.
        made.push_back({folder, attributes && attributes->lpSecurityDescriptor
                                    ? Read(attributes->lpSecurityDescriptor)
                                    : Dacl{}});
        if (attributes) {
            EXPECT_FALSE(attributes->bInheritHandle);
        }
        return CreateDirectoryW(folder, attributes);
    };
    // The last argument is true for a start-up, which may make and repair folders, and false for a
    // check that may do neither.
    CreateInstallDirectoryWith(install, calls, true);

    ASSERT_TRUE(fs::is_directory(install));
    // An assertion and not an expectation, because the lines below index two elements. The parent
    // comes first, as a folder cannot be made before the one that holds it.
    ASSERT_EQ(made.size(), 2u) << "only the missing folders are made, and nothing else is touched";
    EXPECT_EQ(made[0].folder, install.parent_path());
    EXPECT_EQ(made[1].folder, install);
    // Here the list must name the account running the test, because the program looks that account
    // up itself.
    const std::vector<Ace> expected = ExpectedAces(CurrentUserSid());
    for (const Made& m : made) {
        EXPECT_TRUE(m.dacl.present) << m.folder;
        EXPECT_TRUE(m.dacl.isProtected) << m.folder;
        EXPECT_EQ(m.dacl.aces, expected) << m.folder;
    }

    // Made again, nothing is made; the folders as Wine reports them pass the check.
    made.clear();
    // The lambda still refers to made, so a folder made on this second run would show up in the
    // emptied vector.
    EXPECT_NO_THROW(CreateInstallDirectoryWith(install, calls, true));
    EXPECT_TRUE(made.empty());
    // The same through the public functions, which take no replaced calls: first the variant that
    // may make and repair, then the one that just checks.
    EXPECT_NO_THROW(CreateInstallDirectory(install));
    EXPECT_NO_THROW(CheckInstallDirectory(install));
}

TEST(InstallDirectoryAcl, TheUserIsThisProcessesAccount) {
    const std::wstring sid = CurrentUserSid();
    // rfind with position 0 matches at the start of the string or not at all, so this tests for a
    // prefix.
    EXPECT_EQ(sid.rfind(L"S-1-5-", 0), 0u) << std::string(sid.begin(), sid.end());
}

// The path can be blocked at two places: an ancestor that is a file, and the target itself being
// one. Both must end in a filesystem_error with a set code and a path; an exception of an
// unrelated type would leave the loop and fail the test.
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

// A machine's folders as the check's calls see them: each folder's attributes and owner with
// its list, in SDDL, and every call made, so a test sees what was looked at and what changed.
class FakeFolders {
  public:
    // The attributes tell a folder, a file and a junction apart. The text holds owner and list
    // together, as in "O:...D:...", and the code below cuts it at "D:" to replace the list and
    // keep the owner.
    struct Folder {
        DWORD attributes;
        std::wstring sddl;  // empty: no list at all
    };

    explicit FakeFolders(std::map<fs::path, Folder> folders) : m_folders(std::move(folders)) {}

    // Each call is logged as a verb and the last part of the path, such as "hold Teval". Sleeping
    // is not logged here but summed up in slept.
    std::vector<std::string> calls;
    bool repairTakes = true;  // false: the list set is not the list then read, as under Wine
    // What another program makes of a folder between the look that finds it missing and the
    // program's own attempt to make it.
    std::map<fs::path, Folder> madeMeanwhile;
    // How many more tries at holding a folder find it open for deleting; -1: for good.
    std::map<fs::path, int> openForDeleting;
    // The sum of the waits asked for. No real time passes, so a test can measure the patience of
    // the check without waiting itself.
    std::chrono::milliseconds slept{0};

    // Throws std::out_of_range for a path the machine does not have, which fails the test.
    std::wstring Sddl(const fs::path& folder) const { return m_folders.at(folder).sddl; }

    // The returned functions hold a pointer to this object, so it must outlive them and stay where
    // it is. They also change its state: a repair made through one call is seen by the next look.
    FolderCalls Calls() {
        FolderCalls c;
        c.look = [this](const fs::path& folder) {
            calls.push_back("look " + folder.filename().u8string());
            return Look(folder);
        };
        // Looks at a folder as look does, but first plays the part of someone else who has it open
        // for deleting, in which case the attempt fails with a sharing violation.
        c.hold = [this](const fs::path& folder) {
            calls.push_back("hold " + folder.filename().u8string());
            // A folder without an entry gets a new one with the value 0, which means that nobody
            // has it open.
            if (int& left = openForDeleting[folder]; left != 0) {
                // A positive count runs down and -1 stays as it is. With 3, three attempts fail
                // and the fourth gets through.
                left -= left > 0 ? 1 : 0;
                FolderLook look;
                look.error = ERROR_SHARING_VIOLATION;
                return look;
            }
            return Look(folder);
        };
        c.sleep = [this](std::chrono::milliseconds d) { slept += d; };
        // Throws away the entry's own list and leaves it with what its folder passes on, as a file
        // has that was just made there. The owner stays the same.
        c.inherit = [this](const fs::path& entry) {
            calls.push_back("inherit " + entry.filename().u8string());
            // Reports success and changes nothing, so that the program can notice the failed
            // repair just by looking again.
            if (!repairTakes) {
                return DWORD{ERROR_SUCCESS};
            }
            std::wstring& sddl = m_folders.at(entry).sddl;
            // The text before "D:" is the owner and is kept. For a file in a folder with the
            // program's list, "O:<user>D:AI(A;;FA;;;WD)..." loses its entry for Everyone and gets
            // (A;ID;FA;;;SY) and the other inherited entries instead.
            sddl = sddl.substr(0, sddl.find(L"D:")) + L"D:AI" +
                   PassedOn(m_folders.at(entry.parent_path()).sddl,
                            m_folders.at(entry).attributes & FILE_ATTRIBUTE_DIRECTORY);
            return DWORD{ERROR_SUCCESS};
        };
        // Needs attributes with a descriptor, since the new folder's list is taken from there.
        c.makeFolder = [this](LPCWSTR folder, LPSECURITY_ATTRIBUTES attributes) {
            calls.push_back("make " + fs::path(folder).filename().u8string());
            // The other program got there first: its folder appears on the machine, and the call
            // fails in the way Windows reports a name that is already taken.
            if (const auto it = madeMeanwhile.find(folder); it != madeMeanwhile.end()) {
                m_folders[folder] = it->second;
                SetLastError(ERROR_ALREADY_EXISTS);
                return FALSE;
            }
            // A folder made here belongs to the user, as one made by the program does. The
            // descriptor supplies just the list, so the owner is put in front of it.
            m_folders[folder] = {FILE_ATTRIBUTE_DIRECTORY,
                                 L"O:" + CurrentUserSid() + Text(attributes->lpSecurityDescriptor)};
            return TRUE;
        };
        // Returns the direct children and not what lies deeper. They come in the sorted order of
        // the map, which is why the expected calls have DemoUpgrade-3.2.exe before files and files
        // before version.dll.
        c.list = [this](const fs::path& folder) {
            calls.push_back("list " + folder.filename().u8string());
            std::vector<std::wstring> names;
            for (const auto& [path, entry] : m_folders) {
                if (path.parent_path() == folder) {
                    names.push_back(path.filename().native());
                }
            }
            return names;
        };
        c.protect = [this](const fs::path& folder, PACL dacl) {
            calls.push_back("protect " + folder.filename().u8string());
            // Wraps the given list in a descriptor so that Read and Text can be used on it. The
            // descriptor just points at the caller's list, so both use it before this call
            // returns.
            SECURITY_DESCRIPTOR sd;
            InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
            SetSecurityDescriptorDacl(&sd, TRUE, dacl, FALSE);
            // The first constant says which control bits to change and the second what to set them
            // to, so the other bits keep their values.
            SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
            // Recorded even when the repair is set not to take, so Protected tells what was asked
            // for and Sddl what is in force.
            m_protected[folder] = Read(&sd);
            if (repairTakes) {
                std::wstring& sddl = m_folders.at(folder).sddl;
                sddl = sddl.substr(0, sddl.find(L"D:")) + Text(&sd);
                // Has to come after the folder's own text is replaced, because the children's new
                // entries are computed from it.
                PassOn(folder);
            }
            return DWORD{ERROR_SUCCESS};
        };
        return c;
    }

    // The list each repaired folder was given.
    const std::map<fs::path, Dacl>& Protected() const { return m_protected; }

  private:
    // A missing folder gives an error and no descriptor; an existing one gives its attributes and
    // a descriptor the result owns. Nothing is logged here, as look and hold write their own lines
    // first.
    FolderLook Look(const fs::path& folder) const {
        FolderLook look;
        const auto it = m_folders.find(folder);
        if (it == m_folders.end()) {
            look.error = ERROR_FILE_NOT_FOUND;
            return look;
        }
        look.attributes = it->second.attributes;
        if (it->second.sddl.empty()) {
            look.descriptor = WithoutList();
            return look;
        }
        PSECURITY_DESCRIPTOR raw = nullptr;
        EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            it->second.sddl.c_str(), SDDL_REVISION_1, &raw, nullptr))
            << GetLastError();
        // The shared_ptr is to void, so it must be told how to free the block; the copies of the
        // result then share one descriptor.
        look.descriptor.reset(raw, LocalFreer());
        return look;
    }

    // The entries of `parentSddl` that a folder (`folder`) or a file made inside inherits.
    static std::wstring PassedOn(const std::wstring& parentSddl, bool folder) {
        std::wstring passed;
        // The search starts at "D:", so the owner's part is skipped, and it moves from one opening
        // bracket to the next until none is left.
        for (std::size_t at = parentSddl.find(L'(', parentSddl.find(L"D:"));
             at != std::wstring::npos; at = parentSddl.find(L'(', at + 1)) {
            // The entry without its brackets. From "(A;OICI;FA;;;SY)" comes "A;OICI;FA;;;SY", so
            // flagsAt is 2 and flags is "OICI".
            const std::wstring ace = parentSddl.substr(at + 1, parentSddl.find(L')', at) - at - 1);
            const std::size_t flagsAt = ace.find(L';') + 1;
            const std::wstring flags = ace.substr(flagsAt, ace.find(L';', flagsAt) - flagsAt);
            // A folder inherits entries marked CI and a file those marked OI. An entry without
            // flags, such as (A;;0x4;;;AU), holds for its folder alone and is passed to neither.
            if (flags.find(folder ? L"CI" : L"OI") == std::wstring::npos) {
                continue;
            }
            // Exchanges the flags and keeps the rest: (A;OICI;FA;;;SY) becomes (A;ID;FA;;;SY) on a
            // file and (A;OICIID;FA;;;SY) on a folder, which can so pass it further down. IO is
            // dropped on the way, so an entry that was for inheriting alone takes effect on the
            // child.
            passed += L"(" + ace.substr(0, flagsAt) + (folder ? L"OICIID" : L"ID") +
                      ace.substr(flagsAt + flags.size()) + L")";
        }
        return passed;
    }

    // The entries set on an entry itself, which a change of its folder's list leaves alone.
    static std::wstring OwnEntries(const std::wstring& sddl) {
        std::wstring own;
        for (std::size_t at = sddl.find(L'(', sddl.find(L"D:")); at != std::wstring::npos;
             at = sddl.find(L'(', at + 1)) {
            // Unlike in PassedOn the brackets stay on, as the entry is copied whole.
            const std::wstring ace = sddl.substr(at, sddl.find(L')', at) - at + 1);
            const std::size_t flagsAt = ace.find(L';') + 1;
            // ID marks an inherited entry. From (A;;0x1301bf;;;BU)(A;ID;0x1301bf;;;AU) the first
            // is kept and the second is left out, because the new list of the folder decides about
            // it.
            if (ace.substr(flagsAt, ace.find(L';', flagsAt) - flagsAt).find(L"ID") ==
                std::wstring::npos) {
                own += ace;
            }
        }
        return own;
    }

    // As Windows does when a folder's list is set: every entry below that is not protected
    // keeps its own entries and inherits the new ones.
    void PassOn(const fs::path& folder) {
        // In the map a folder sorts before what it contains, so an entry's parent already has its
        // new list when the entry is reached, and a change gets down through several levels in one
        // pass.
        for (auto& [path, entry] : m_folders) {
            const fs::path relative = path.lexically_relative(folder);
            // A relative path that starts with ".." or is empty lies outside the folder: seen from
            // nV420Updater, Teval is "..". The text "D:P" is found in "D:PAI" too, so a protected
            // list is recognised with or without further flags.
            if (path == folder || relative.empty() || *relative.begin() == L".." ||
                entry.sddl.find(L"D:P") != std::wstring::npos) {
                continue;
            }
            const std::size_t dacl = entry.sddl.find(L"D:");
            // Own entries come before inherited ones, which is the order Windows keeps in a list.
            // The parent is the entry's direct one, not the folder the change started from.
            entry.sddl = entry.sddl.substr(0, dacl) + L"D:AI" + OwnEntries(entry.sddl) +
                         PassedOn(m_folders.at(path.parent_path()).sddl,
                                  entry.attributes & FILE_ATTRIBUTE_DIRECTORY);
        }
    }

    // Owned by the user, with no list at all, which lets everyone do everything. Built by hand:
    // Wine's SDDL reader makes an empty list, which lets nobody in, of "D:NO_ACCESS_CONTROL".
    static std::shared_ptr<void> WithoutList() {
        // The descriptor just points at its owner's SID, so the two are kept in one block and
        // freed together.
        struct Absolute {
            SECURITY_DESCRIPTOR sd;
            std::unique_ptr<void, LocalFreer> owner;
        };
        auto made = std::make_shared<Absolute>();
        InitializeSecurityDescriptor(&made->sd, SECURITY_DESCRIPTOR_REVISION);
        PSID owner = nullptr;
        EXPECT_TRUE(ConvertStringSidToSidW(CurrentUserSid().c_str(), &owner));
        made->owner.reset(owner);
        SetSecurityDescriptorOwner(&made->sd, owner, FALSE);
        // Says that a list is present and gives a null pointer for it, which is how Windows
        // expresses unrestricted access. An empty list would need a real ACL with no entries.
        SetSecurityDescriptorDacl(&made->sd, TRUE, nullptr, FALSE);
        // The pointer leads to the descriptor, but its count is that of the whole block, so the
        // owner's SID lives as long as someone holds the descriptor.
        return std::shared_ptr<void>(made, &made->sd);
    }

    // Writes the list alone, so the result starts with "D:" and callers put the owner in front.
    static std::wstring Text(PSECURITY_DESCRIPTOR sd) {
        wchar_t* text = nullptr;
        EXPECT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
            sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
        const std::unique_ptr<wchar_t, LocalFreer> owned(text);
        return owned.get();
    }

    // Keyed by full path. Both the order of listing and the passing on of lists depend on this map
    // being sorted.
    std::map<fs::path, Folder> m_folders;
    std::map<fs::path, Dacl> m_protected;
};

constexpr DWORD kFolder = FILE_ATTRIBUTE_DIRECTORY;
// Its purpose here is what it lacks: without the directory bit an entry inherits as a file does.
constexpr DWORD kFile = FILE_ATTRIBUTE_ARCHIVE;
// Windows reports a junction as a directory with the reparse point bit added, so a test for the
// directory bit alone would take it for an ordinary folder.
constexpr DWORD kJunction = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

// The entries a folder made at the root of C: inherits there: full control for SYSTEM and the
// Administrators, read and run for Users, and Modify (0x1301bf) for Authenticated Users.
const std::wstring kRootsInheritedList =
    L"D:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)(A;OICIID;0x1301bf;;;AU)";

// The owner may be a full SID or an SDDL short form such as BA or SY; the list must begin with
// "D:".
std::wstring Owned(const std::wstring& owner, const std::wstring& list) {
    return L"O:" + owner + list;
}

// What a file made in a folder with the program's list inherits.
std::wstring InheritedFile(const std::wstring& user) {
    // The same entries that PassedOn derives from the program's list for a file. The "D:AI" is
    // left to the caller, so that a test can put an entry's own rights in front of the inherited
    // ones.
    return L"(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;FA;;;" + user + L")(A;ID;0x1200a9;;;BU)";
}

// Runs whole machines through the start-up, with repairing allowed, and compares the exact
// sequence of calls as well as the verdict. A needless repair, a missing second look or a step
// taken after a refusal therefore fails, even where the verdict is right.
TEST(InstallFolderCheck, ATableOfFolderStatesEachGetsItsVerdictAndNothingElseIsTouched) {
    const std::wstring user = CurrentUserSid();
    const std::wstring other = L"S-1-5-21-1111111111-2222222222-3333333333-1002";
    const std::wstring ours = Owned(user, InstallDirectorySddl(user));
    // Just the starting point of the paths. The root itself never appears among the expected
    // calls: judging starts at Teval.
    const fs::path base = LR"(C:\)";
    const fs::path teval = base / "Teval";
    const fs::path install = teval / "nV420Updater";
    const fs::path staging = install / "tempFiles";
    using Kind = FolderFault::Kind;
    using Folders = std::map<fs::path, FakeFolders::Folder>;

    const struct {
        const char* state;
        Folders folders;
        // For something wrong inside the install directory, such as a foreign library or a
        // junction, the fault names the directory and not the entry.
        std::optional<FolderFault> refused;  // none: the folder is used
        // Parents come before children, and the first refusal ends the sequence. When Teval is
        // repaired, nV420Updater has inherited the new list by the time it is held, so no "protect
        // nV420Updater" follows. The "list" calls come after both folders are held.
        std::vector<std::string> calls;
    } cases[] = {
        {"missing: made by us",
         {},
         std::nullopt,
         {"hold Teval", "make Teval", "hold Teval", "hold nV420Updater", "make nV420Updater",
          "hold nV420Updater"}},
        {"made by us in an earlier run",
         {{teval, {kFolder, ours}}, {install, {kFolder, ours}}},
         std::nullopt,
         {"hold Teval", "hold nV420Updater", "list nV420Updater"}},
        {"an older version's, owned by the current user: repaired",
         {{teval, {kFolder, Owned(user, kRootsInheritedList)}},
          {install, {kFolder, Owned(user, kRootsInheritedList)}}},
         std::nullopt,
         {"hold Teval", "protect Teval", "look Teval", "hold nV420Updater", "list Teval",
          "look nV420Updater", "list nV420Updater"}},
        {"an older version's, holding the user's own tool and folders: repaired",
         {{teval, {kFolder, ours}},
          {install, {kFolder, Owned(user, kRootsInheritedList)}},
          {install / "DemoUpgrade-3.2.exe", {kFile, Owned(user, kRootsInheritedList)}},
          {install / "files", {kFolder, Owned(user, kRootsInheritedList)}},
          {install / "files" / "OTA_Device_Table", {kFile, Owned(user, kRootsInheritedList)}}},
         std::nullopt,
         {"hold Teval", "hold nV420Updater", "protect nV420Updater", "look nV420Updater",
          "list nV420Updater", "look DemoUpgrade-3.2.exe", "look files", "list files",
          "look OTA_Device_Table"}},
        {"an older version's, with a library another user put beside the tool",
         {{teval, {kFolder, ours}},
          {install, {kFolder, Owned(user, kRootsInheritedList)}},
          {install / "DemoUpgrade-3.2.exe", {kFile, Owned(user, kRootsInheritedList)}},
          {install / "version.dll", {kFile, Owned(other, kRootsInheritedList)}}},
         FolderFault{install, Kind::OpenToOthers},
         {"hold Teval", "hold nV420Updater", "protect nV420Updater", "look nV420Updater",
          "list nV420Updater", "look DemoUpgrade-3.2.exe", "look version.dll"}},
        {"an older version's, with a junction made inside it",
         {{teval, {kFolder, ours}},
          {install, {kFolder, Owned(user, kRootsInheritedList)}},
          {install / "files", {kJunction, Owned(user, kRootsInheritedList)}}},
         FolderFault{install, Kind::OpenToOthers},
         {"hold Teval", "hold nV420Updater", "protect nV420Updater", "look nV420Updater",
          "list nV420Updater", "look files"}},
        {"an older version's, its install directory made by another user",
         {{teval, {kFolder, ours}}, {install, {kFolder, Owned(other, kRootsInheritedList)}}},
         FolderFault{install, Kind::OpenToOthers},
         {"hold Teval", "hold nV420Updater"}},
        {"owned by another user, with the program's own list",
         {{teval, {kFolder, Owned(other, InstallDirectorySddl(user))}}},
         FolderFault{teval, Kind::OpenToOthers},
         {"hold Teval"}},
        {"Users may modify it",
         {{teval, {kFolder, ours}},
          {install,
           {kFolder, Owned(user, L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user +
                                     L")(A;OICI;0x1301bf;;;BU)")}}},
         FolderFault{install, Kind::OpenToOthers},
         {"hold Teval", "hold nV420Updater"}},
        {"Authenticated Users may create folders in it",
         {{teval, {kFolder, Owned(user, L"D:P(A;OICI;FA;;;SY)(A;;0x4;;;AU)")}}},
         FolderFault{teval, Kind::OpenToOthers},
         {"hold Teval"}},
        {"Users get full control of what is made inside",
         {{teval, {kFolder, Owned(user, L"D:P(A;OICI;FA;;;SY)(A;OICIIO;FA;;;BU)")}}},
         FolderFault{teval, Kind::OpenToOthers},
         {"hold Teval"}},
        {"Everyone may change its list",
         {{teval, {kFolder, Owned(user, L"D:P(A;;FA;;;SY)(A;;0x40000;;;WD)")}}},
         FolderFault{teval, Kind::OpenToOthers},
         {"hold Teval"}},
        {"no list at all",
         {{teval, {kFolder, L""}}},
         FolderFault{teval, Kind::OpenToOthers},
         {"hold Teval"}},
        {"an older version's, owned by the Administrators: left to them",
         {{teval, {kFolder, Owned(L"BA", kRootsInheritedList)}}},
         FolderFault{teval, Kind::OpenToOthers},
         {"hold Teval"}},
        {"the system's accounts, a denial and CREATOR OWNER only",
         {{teval,
           {kFolder, Owned(L"SY",
                           L"D:P(D;OICI;FA;;;WD)(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-80-956008885-"
                           L"3418522649-1831038044-1850970391-464781232)(A;OICIIO;FA;;;CO)"
                           L"(A;OICI;0x1200a9;;;WD)")}},
          {install, {kFolder, ours}}},
         std::nullopt,
         {"hold Teval", "hold nV420Updater", "list nV420Updater"}},
        {"a junction at nV420Updater",
         {{teval, {kFolder, ours}}, {install, {kJunction, ours}}},
         FolderFault{install, Kind::Link},
         {"hold Teval", "hold nV420Updater"}},
        {"a junction at Teval",
         {{teval, {kJunction, ours}}, {install, {kFolder, ours}}},
         FolderFault{teval, Kind::Link},
         {"hold Teval"}},
        {"the user's own tool and folder, each with Everyone: full control set on it: given "
         "what they inherit",
         {{teval, {kFolder, ours}},
          {install, {kFolder, ours}},
          {install / "DemoUpgrade-3.2.exe",
           {kFile, Owned(user, L"D:AI(A;;FA;;;WD)" + InheritedFile(user))}},
          {install / "files", {kFolder, Owned(user, L"D:PAI(A;OICI;FA;;;WD)")}}},
         std::nullopt,
         {"hold Teval", "hold nV420Updater", "list nV420Updater", "look DemoUpgrade-3.2.exe",
          "inherit DemoUpgrade-3.2.exe", "look DemoUpgrade-3.2.exe", "look files", "inherit files",
          "look files", "list files"}},
        {"the Administrators' file, Users may change it: left to them",
         {{teval, {kFolder, ours}},
          {install, {kFolder, ours}},
          {install / "version.dll", {kFile, Owned(L"BA", L"D:AI(A;;0x1301bf;;;BU)")}}},
         FolderFault{install, Kind::OpenToOthers},
         {"hold Teval", "hold nV420Updater", "list nV420Updater", "look version.dll"}},
        {"an older version's, its tool with Users: modify set on it: repaired",
         {{teval, {kFolder, ours}},
          {install, {kFolder, Owned(user, kRootsInheritedList)}},
          {install / "DemoUpgrade-3.2.exe",
           {kFile, Owned(user, L"D:AI(A;;0x1301bf;;;BU)(A;ID;0x1301bf;;;AU)")}}},
         std::nullopt,
         {"hold Teval", "hold nV420Updater", "protect nV420Updater", "look nV420Updater",
          "list nV420Updater", "look DemoUpgrade-3.2.exe", "inherit DemoUpgrade-3.2.exe",
          "look DemoUpgrade-3.2.exe"}},
        {"a junction at tempFiles, in a folder of our own",
         {{teval, {kFolder, ours}}, {install, {kFolder, ours}}, {staging, {kJunction, ours}}},
         FolderFault{install, Kind::OpenToOthers},
         {"hold Teval", "hold nV420Updater", "list nV420Updater", "look tempFiles"}},
    };
    for (const auto& c : cases) {
        // A new machine for each case, so that calls and repairs of one do not show in the next.
        FakeFolders machine(c.folders);
        std::optional<FolderFault> refused;
        try {
            CreateInstallDirectoryWith(install, machine.Calls(), true);
        } catch (const InstallFolderRefused& e) {
            refused = e.fault();
            // The message has to name the folder, because its text is what tells the user where to
            // look.
            EXPECT_NE(std::string(e.what()).find(e.fault().folder.u8string()), std::string::npos)
                << c.state << ": " << e.what();
        }
        // Presence is compared first and the contents just when both are there, so an unexpected
        // verdict is reported without reading an empty optional.
        EXPECT_EQ(refused.has_value(), c.refused.has_value()) << c.state;
        if (refused && c.refused) {
            EXPECT_EQ(refused->folder, c.refused->folder) << c.state;
            EXPECT_EQ(refused->kind, c.refused->kind) << c.state;
        }
        EXPECT_EQ(machine.calls, c.calls) << c.state;
        // Runs over the folders that were repaired, and so not at all in the cases without a
        // repair. A repaired folder must end up with the very list a newly made one gets.
        for (const auto& [folder, dacl] : machine.Protected()) {
            EXPECT_TRUE(dacl.isProtected) << c.state << " " << folder;
            EXPECT_EQ(dacl.aces, ExpectedAces(user)) << c.state << " " << folder;
        }
        // Concerns the case with a junction at tempFiles: it is refused, and its list must be as
        // it was before.
        if (c.folders.count(staging)) {
            EXPECT_EQ(machine.Sddl(staging), ours) << c.state;
        }
    }
}

TEST(InstallFolderCheck, AFolderSomeoneElseMakesFirstIsJudgedAsTheirs) {
    const std::wstring user = CurrentUserSid();
    const fs::path teval = LR"(C:\Teval)";
    const fs::path install = teval / "nV420Updater";
    FakeFolders machine({{teval, {kFolder, Owned(user, InstallDirectorySddl(user))}}});
    // Owner and list are exactly the program's own, so being a junction is the one thing that
    // gives this folder away.
    machine.madeMeanwhile[install] = {kJunction, Owned(user, InstallDirectorySddl(user))};
    try {
        CreateInstallDirectoryWith(install, machine.Calls(), true);
        ADD_FAILURE() << "used";
    } catch (const InstallFolderRefused& e) {
        EXPECT_EQ(e.fault().folder, install);
        EXPECT_EQ(e.fault().kind, FolderFault::Kind::Link);
    }
    // The second hold is what matters: after the failed attempt to make it, the folder is looked
    // at afresh and not assumed to be the program's.
    EXPECT_EQ(machine.calls, (std::vector<std::string>{"hold Teval", "hold nV420Updater",
                                                       "make nV420Updater", "hold nV420Updater"}));
}

TEST(InstallFolderCheck, ARepairThatDoesNotTakeIsRefused) {
    const std::wstring user = CurrentUserSid();
    const fs::path teval = LR"(C:\Teval)";
    FakeFolders machine({{teval, {kFolder, Owned(user, kRootsInheritedList)}}});
    // The call that sets the list still reports success, so the refusal can come from nothing but
    // the look that follows.
    machine.repairTakes = false;
    try {
        CreateInstallDirectoryWith(teval / "nV420Updater", machine.Calls(), true);
        ADD_FAILURE() << "used";
    } catch (const InstallFolderRefused& e) {
        EXPECT_EQ(e.fault().folder, teval);
        EXPECT_EQ(e.fault().kind, FolderFault::Kind::OpenToOthers);
    }
    // The sequence ends at Teval: nothing is made in a folder whose repair did not hold.
    EXPECT_EQ(machine.calls,
              (std::vector<std::string>{"hold Teval", "protect Teval", "look Teval"}));
    // Nor one of an entry inside.
    const fs::path tool = teval / "nV420Updater" / "DemoUpgrade-3.2.exe";
    // Here both folders are in order and the fault is in a file, which carries full control for
    // Everyone as an entry of its own.
    FakeFolders inside(
        {{teval, {kFolder, Owned(user, InstallDirectorySddl(user))}},
         {teval / "nV420Updater", {kFolder, Owned(user, InstallDirectorySddl(user))}},
         {tool, {kFile, Owned(user, L"D:AI(A;;FA;;;WD)" + InheritedFile(user))}}});
    inside.repairTakes = false;
    try {
        CreateInstallDirectoryWith(teval / "nV420Updater", inside.Calls(), true);
        ADD_FAILURE() << "used";
    } catch (const InstallFolderRefused& e) {
        EXPECT_EQ(e.fault().folder, teval / "nV420Updater");
    }
    // One attempt to repair and one look at the result, with no second attempt.
    EXPECT_EQ(inside.calls,
              (std::vector<std::string>{"hold Teval", "hold nV420Updater", "list nV420Updater",
                                        "look DemoUpgrade-3.2.exe", "inherit DemoUpgrade-3.2.exe",
                                        "look DemoUpgrade-3.2.exe"}));
}

// Most entries inside share one list, and the check judges each distinct owner and list once;
// an entry whose owner or list differs from the others' in any part is judged on its own.
TEST(InstallFolderCheck, EachEntryIsJudgedByItsOwnOwnerAndList) {
    const std::wstring user = CurrentUserSid();
    const std::wstring other = L"S-1-5-21-1111111111-2222222222-3333333333-1002";
    const fs::path teval = LR"(C:\Teval)";
    const fs::path install = teval / "nV420Updater";
    const std::wstring ours = Owned(user, InstallDirectorySddl(user));
    const std::wstring inherited = Owned(user, L"D:AI" + InheritedFile(user));
    // Everyone may write it: the same owner and as many entries as the inherited list, one mask
    // apart.
    const std::wstring oneMaskApart =
        Owned(user, L"D:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;FA;;;" + user + L")(A;ID;FA;;;WD)");
    // The list is the inherited one to the letter and just the owner differs, so a verdict
    // remembered by list alone would let it through.
    const std::wstring otherOwner = Owned(other, L"D:AI" + InheritedFile(user));
    // The entry open to Everyone appears twice, refused at a check and put right at a repair. The
    // one with another owner is refused even when repairing, and no inherit is tried on it, since
    // an owner can change the list again.
    const struct {
        const char* what;
        std::wstring odd;  // the list of part5.bin, among ten files with the inherited list
        bool repair;
        bool refused;
        std::vector<std::string> inherits;
    } cases[] = {
        {"all alike", inherited, false, false, {}},
        {"one open to Everyone, at a check", oneMaskApart, false, true, {}},
        {"one open to Everyone, at a repair", oneMaskApart, true, false, {"inherit part5.bin"}},
        {"one owned by another user", otherOwner, true, true, {}},
    };
    for (const auto& c : cases) {
        std::map<fs::path, FakeFolders::Folder> folders = {{teval, {kFolder, ours}},
                                                           {install, {kFolder, ours}}};
        // Names with one digit sort in numeric order, so part5.bin is reached after five files
        // with the shared list and before four more: a verdict kept from its neighbours would show
        // on either side.
        for (int i = 0; i < 10; ++i) {
            folders[install / ("part" + std::to_string(i) + ".bin")] = {kFile, inherited};
        }
        // Replaces the text alone; the entry remains a file.
        folders[install / "part5.bin"].sddl = c.odd;
        FakeFolders machine(folders);
        bool refused = false;
        try {
            CreateInstallDirectoryWith(install, machine.Calls(), c.repair);
        } catch (const InstallFolderRefused& e) {
            refused = true;
            EXPECT_EQ(e.fault().folder, install) << c.what;
        }
        EXPECT_EQ(refused, c.refused) << c.what;
        std::vector<std::string> inherits;
        for (const std::string& call : machine.calls) {
            // Keeps the repairs and leaves out the looks, so the expectation does not fix how
            // often an entry is looked at.
            if (call.rfind("inherit ", 0) == 0) {
                inherits.push_back(call);
            }
        }
        EXPECT_EQ(inherits, c.inherits) << c.what;
    }
}

// The check before a start repairs nothing and makes nothing: the folder it starts from must
// be as the start-up left it.
TEST(InstallFolderCheck, TheCheckAloneChangesNothing) {
    const std::wstring user = CurrentUserSid();
    const fs::path teval = LR"(C:\Teval)";
    const fs::path install = teval / "nV420Updater";
    const std::wstring ours = Owned(user, InstallDirectorySddl(user));
    {
        // A state that the start-up repairs, as the user owns the folder. With the last argument
        // false it is refused instead, and the calls show no "protect".
        FakeFolders machine(
            {{teval, {kFolder, Owned(user, kRootsInheritedList)}}, {install, {kFolder, ours}}});
        EXPECT_THROW(CreateInstallDirectoryWith(install, machine.Calls(), false),
                     InstallFolderRefused);
        EXPECT_EQ(machine.calls, std::vector<std::string>{"hold Teval"});
    }
    {
        FakeFolders machine({{teval, {kFolder, ours}}});
        // A missing folder is a different error from a refused one: there is nothing to judge, and
        // the calls show that no attempt was made to make it.
        EXPECT_THROW(CreateInstallDirectoryWith(install, machine.Calls(), false),
                     fs::filesystem_error);
        EXPECT_EQ(machine.calls, (std::vector<std::string>{"hold Teval", "hold nV420Updater"}));
    }
    {
        // Its own entries outlast any repair of the folder, so they are judged at every check.
        FakeFolders machine({{teval, {kFolder, ours}},
                             {install, {kFolder, ours}},
                             {install / "DemoUpgrade-3.2.exe",
                              {kFile, Owned(user, L"D:AI(A;;FA;;;WD)" + InheritedFile(user))}}});
        EXPECT_THROW(CreateInstallDirectoryWith(install, machine.Calls(), false),
                     InstallFolderRefused);
        // The sequence ends with the look at the tool; at a start-up an "inherit" and a second
        // look would follow.
        EXPECT_EQ(machine.calls,
                  (std::vector<std::string>{"hold Teval", "hold nV420Updater", "list nV420Updater",
                                            "look DemoUpgrade-3.2.exe"}));
    }
    // The counterpart to the refusals above: with both folders in order the check passes.
    FakeFolders machine({{teval, {kFolder, ours}}, {install, {kFolder, ours}}});
    EXPECT_NO_THROW(CreateInstallDirectoryWith(install, machine.Calls(), false));
}

// Someone who opened a folder for deleting while its list still let them keeps that access
// whatever the list says later, and can put another folder in its place after the check.
TEST(InstallFolderCheck, AFolderOpenForDeletingIsWaitedForBrieflyThenRefused) {
    const std::wstring user = CurrentUserSid();
    const fs::path teval = LR"(C:\Teval)";
    const fs::path install = teval / "nV420Updater";
    const std::wstring ours = Owned(user, InstallDirectorySddl(user));
    const struct {
        const char* what;
        fs::path folder;
        int tries;  // that find it open; -1: for good
        bool refused;
    } cases[] = {
        {"Teval, for a moment", teval, 3, false},
        {"nV420Updater, for a moment", install, 3, false},
        {"Teval, for good", teval, -1, true},
        {"nV420Updater, for good", install, -1, true},
    };
    for (const auto& c : cases) {
        FakeFolders machine({{teval, {kFolder, ours}}, {install, {kFolder, ours}}});
        // With 3, the count is used up in the first round of the loop below, so the second finds
        // the folder free; with -1 both rounds are refused.
        machine.openForDeleting[c.folder] = c.tries;
        for (const bool repair : {false, true}) {
            // The machine is shared by both rounds and its waits add up, so the sum starts again
            // for each.
            machine.slept = std::chrono::milliseconds{0};
            try {
                CreateInstallDirectoryWith(install, machine.Calls(), repair);
                // Reached when the folder was used, which is right just for the cases where it was
                // open for a moment.
                EXPECT_FALSE(c.refused) << c.what;
            } catch (const InstallFolderRefused& e) {
                EXPECT_TRUE(c.refused) << c.what;
                EXPECT_EQ(e.fault().folder, c.folder) << c.what;
                EXPECT_EQ(e.fault().kind, FolderFault::Kind::OpenToOthers) << c.what;
                // The bounds hold the total wait between two and three seconds: long enough for a
                // passing use of the folder to end, short enough not to look like a hang.
                EXPECT_GE(machine.slept, std::chrono::milliseconds{2000}) << c.what;
                EXPECT_LE(machine.slept, std::chrono::milliseconds{3000}) << c.what;
            }
        }
    }
}

// The judged folders are held open from the check on: nobody can open one for deleting, which
// renaming it needs, until the hold is let go; and while someone else has one open so, the
// check refuses it.
TEST(InstallFolderCheck, TheJudgedFoldersCannotBeRenamedWhileHeld) {
    const TempDir dir;
    const fs::path teval = dir.path() / "Teval";
    const fs::path install = teval / "nV420Updater";
    // Makes the folders on disk. The returned hold is a temporary that is let go at the end of the
    // statement, so the loop starts with folders nobody holds.
    ASSERT_FALSE(CreateInstallDirectory(install) == nullptr);
    // Asks for the right to delete and shares everything, so a sharing violation can come only
    // from what another handle permits. Windows opens a directory this way just with
    // FILE_FLAG_BACKUP_SEMANTICS.
    const auto openForDeleting = [](const fs::path& folder) {
        return CreateFileW(folder.c_str(), DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    };
    // Both ways in must hold the folders: the check before a start and the start-up itself.
    for (const bool repair : {false, true}) {
        HeldFolders held =
            repair ? CreateInstallDirectory(install) : CheckInstallDirectory(install);
        ASSERT_TRUE(held);
        for (const fs::path& folder : {teval, install}) {
            EXPECT_EQ(openForDeleting(folder), INVALID_HANDLE_VALUE) << folder;
            // The error code tells a held folder from one that is missing or whose list denies
            // access, which would make the open fail as well.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << folder;
        }
        // The same rule seen from its effect: neither folder can be moved away, the parent no more
        // than the install directory.
        EXPECT_FALSE(MoveFileW(teval.c_str(), (dir.path() / "Elsewhere").c_str()));
        EXPECT_FALSE(MoveFileW(install.c_str(), (teval / "Elsewhere").c_str()));
        // Lets the folders go. From here on the same opens must succeed, which shows that it was
        // the hold that stopped them.
        held.reset();
        for (const fs::path& folder : {teval, install}) {
            // Stays open during the check below and takes the part of someone who could rename the
            // folder at any time.
            const HANDLE other = openForDeleting(folder);
            ASSERT_NE(other, INVALID_HANDLE_VALUE) << folder << " " << GetLastError();
            try {
                repair ? CreateInstallDirectory(install) : CheckInstallDirectory(install);
                ADD_FAILURE() << folder << " used while someone may rename it";
            } catch (const InstallFolderRefused& e) {
                // The fault must name the folder that is open, so Teval and nV420Updater are told
                // apart.
                EXPECT_EQ(e.fault().folder, folder);
            }
            // Closed before the next round; otherwise Teval would still be open when nV420Updater
            // is tried, and the check would name the wrong folder.
            CloseHandle(other);
        }
    }
    // With all handles closed the very move that failed above works, so the failure did not come
    // from the paths or from missing rights.
    ASSERT_TRUE(MoveFileW(teval.c_str(), (dir.path() / "Elsewhere").c_str()));
}

}  // namespace
