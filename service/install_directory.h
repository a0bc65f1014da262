// Making the install directory when it is missing, and judging it before it is used. On Windows
// every folder made here gets an access list of its own instead of the one it would inherit from
// its parent: the root of C: lets every signed-in account change what is made in it, so a folder
// made there would let any account plant a program or a library beside the signed update tool.
// For the same reason a folder that exists already is used only when no other account can
// change it and it leads nowhere else.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

// What is wrong with a folder of the install directory that the program refuses to use.
struct FolderFault {
    enum class Kind {
        Link,          // a junction or another reparse point: it may lead anywhere
        OpenToOthers,  // another account may write or create in it, or change its owner or list
    };
    std::filesystem::path folder;
    Kind kind;
};

// Thrown for a folder that fails the check; what() names the folder in English.
class InstallFolderRefused : public std::runtime_error {
  public:
    explicit InstallFolderRefused(FolderFault fault)
        : std::runtime_error((fault.kind == FolderFault::Kind::Link
                                  ? "the folder is a link to another place: "
                                  : "other accounts can change the folder: ") +
                             fault.folder.u8string()),
          m_fault(std::move(fault)) {}
    const FolderFault& fault() const { return m_fault; }

  private:
    FolderFault m_fault;
};

// The judged folders, kept as they were judged for as long as this lives: on Windows each is
// held open without delete shared, so that nobody can rename, move or remove one and put
// another in its place between the check and the tool's start, or under an install. Null where
// nothing needs holding.
class InstallFolderHold;
using HeldFolders = std::shared_ptr<InstallFolderHold>;

// Creates `dir` and its missing parents, and checks the folders that existed already. On
// Windows the install directory and its parent must each be a plain folder that no account
// but SYSTEM, the Administrators, TrustedInstaller and the current user may change; one left by
// an older version (the list inherited from the root of C:, the current user its owner) is
// given the program's own list first, and then used only when everything in it belongs to
// those accounts and is no link. Everything in the install directory is judged by its owner and
// its list, as the folders are; after a repair, an entry of the user's that others could change
// is given the list it inherits. Throws InstallFolderRefused for a folder that fails, or that
// someone else keeps open for deleting, and std::filesystem::filesystem_error, carrying the
// system's reason, when a folder cannot be made or read. Returns the judged folders held.
HeldFolders CreateInstallDirectory(const std::filesystem::path& dir);

// The check alone, repairing nothing, for a directory that CreateInstallDirectory has seen:
// throws InstallFolderRefused or std::filesystem::filesystem_error as it does.
HeldFolders CheckInstallDirectory(const std::filesystem::path& dir);
