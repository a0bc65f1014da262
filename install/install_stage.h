// The install stage: turns the archives of the staging directory into the new installation so
// that, whatever fails and wherever the program stops, the install directory holds the old
// installation or the new one, whole.
//
// Everything is checked first, while nothing has changed: every archive reads whole, every entry
// can be created where it lands, the disk has room. A journal is then flushed, and every entry
// that the plan removes or that the archives would replace is moved into a backup inside the
// install directory (a rename, which needs no space). The archives are moved into place and
// unpacked; the journal then says "committed" and the backup goes. Any failure on the way moves
// the backup back, and so does the next start after a stop.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "install_disk.h"
#include "install_journal.h"
#include "install_lock.h"
#include "release_manifest.h"
#include "update_plan.h"

struct StageSettings {
    std::filesystem::path installDir;
    std::string sysstr;
    std::string driverDirectory;            // CP210x_VCP_DriverDirectory
    std::chrono::milliseconds pause{1000};  // before each ExtractZipFile
    // The verified release manifest: every archive must be one it names, of its size and
    // SHA-256, and its serial is stored with the install. Empty in an unsigned build.
    std::optional<ReleaseManifest> manifest = std::nullopt;
};

// A failure on this computer; the old installation is whole again. The text names the cause.
class InstallFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An install failed and so did putting the old installation back: what the backup holds stays
// there under the journal, for the next install or start to put back. The text names both
// causes.
class RollbackFailure : public InstallFailure {
  public:
    using InstallFailure::InstallFailure;
};

// The install directory holds a journal that nothing acts on (UntrustedJournal): it was left
// as it is, whatever state it is in, and no install runs until the journal is moved away. The
// text names the journal.
class UntrustedJournalFailure : public InstallFailure {
  public:
    using InstallFailure::InstallFailure;
};

// An archive that is not the one the verified release manifest names, or one it does not name;
// nothing was changed. The text names the archive.
class NotTheSignedArchive : public InstallFailure {
  public:
    using InstallFailure::InstallFailure;
};

class InstallStage {
  public:
    explicit InstallStage(StageSettings settings, InstallDisk& disk = SystemDisk());

    // Installs what the staging directory holds, and any archive an earlier run left at the top
    // of the install directory, after the plan's removals when `downloaded`. `held` is the
    // install lock of this directory, taken before the staging directory was prepared. When
    // `downloaded`, refuses before anything moves a plan whose archives are not all in the
    // staging directory; then undoes what an interrupted install left (RecoverInstall, which
    // the lock's holder has normally done already, before it chose the plan), and checks every
    // archive whole before anything moves. Throws InstallFailure, UntrustedJournalFailure, or
    // RollbackFailure when the old installation could not be put back. The staging directory
    // is left to the caller.
    void Run(const InstallLock& held, UpdatePlan plan, bool downloaded);

    // Clears what the plan removes of the old installation, as Run found it: for the full plan
    // it moves into the backup, in this order, the driver directory, "__MACOSX", "img",
    // "intermediate", "files", then each entry ending with ".app", ".zip" and ".exe" in listing
    // order. A ".zip" or ".exe" entry that cannot be moved is named on standard output
    // ("Unable to delete file " / "Unable to delete exe file") before the DiskError goes on.
    void DeleteOldFiles();

    // Puts the tree of `sourceDir` into `targetDir`, replacing files of the same name. The
    // files are moved, not duplicated: the source is the staging directory, which goes next.
    void CopyFiles(const std::filesystem::path& sourceDir, const std::filesystem::path& targetDir);

    // Unpacks an archive of the install directory into it, then takes the archive away.
    void ExtractZipFile(const std::filesystem::path& filePath);

  private:
    struct Archive {
        std::string name;
        bool staged;  // in the staging directory, else left at the top by an earlier run
        // Its SHA-256, once judged here already (the tool archive that unzip left, known as the
        // manifest's or as the one the last install recorded); empty: Prepare holds it to the
        // manifest.
        std::string judgedSha256 = {};
    };

    // Throws InstallFailure unless every archive of the plan is a file in the staging
    // directory.
    void CheckStaged(UpdatePlan plan) const;
    // The names that the plan removes, existing ones only, in the order of its removal.
    std::vector<std::string> PlanRemovals(UpdatePlan plan) const;
    std::vector<Archive> ArchivesToUnpack(const std::vector<std::string>& removals) const;
    // In a signed build, the tool archive that unzip left at the top by an earlier install is
    // unpacked again only when it is the one the manifest names or the one that install
    // recorded. Any other (the maker rebuilt or re-signed the tool under the same version, or
    // it was changed) joins the removals, into the backup, and is not unpacked: it never
    // blocks an update.
    void SortOutLeftoverTool(std::vector<Archive>& archives);
    // The SHA-256 of the tool archive that unzip unpacks, in a signed build; empty otherwise.
    std::string UnzippedToolSha256(const std::vector<Archive>& archives) const;
    // Checks every archive and entry and the free space, and returns the journal of the
    // install and, in `replaced`, the existing entries besides the removals that go into the
    // backup before the copy. Throws InstallFailure; changes nothing.
    InstallJournal Prepare(const std::vector<std::string>& removals,
                           const std::vector<Archive>& archives,
                           std::vector<std::string>& replaced) const;
    // Moves the staged archives into place, unpacks and commits.
    void Install(const std::vector<Archive>& archives);
    bool unzipped(const Archive& archive) const {
        return archive.name == "update.zip" && !windows();
    }
    void MoveAside(const std::string& name);
    void Unpack(const std::vector<Archive>& archives);
    void RunUnzip(const std::filesystem::path& archive) const;
    std::filesystem::path Entry(const std::string& name) const;
    bool windows() const { return m_settings.sysstr == "Windows"; }

    StageSettings m_settings;
    InstallDisk& m_disk;
    std::filesystem::path m_staging;
    std::filesystem::path m_backup;
    InstallJournal m_journal;
    std::vector<std::string> m_removals;   // what the plan removes, found by Run
    std::vector<std::string> m_leftovers;  // archives an earlier run left at the top
    const InstallLock* m_held = nullptr;   // during Run
};
