#include "install_stage.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include "archive_check.h"
#include "entry_name_rules.h"
#include "entry_path.h"
#include "install_names.h"
#include "install_recovery.h"
#include "name_folding.h"
#include "release_archive.h"
#include "release_serial.h"
#include "run_process.h"
#include "zip_extract.h"
#include "zip_reader.h"

namespace fs = std::filesystem;

namespace {

// What a file costs beyond its bytes (a block of its own, at most), and room for the journal
// and the directories, so that a check that passes leaves the disk writable.
constexpr std::uint64_t kSlackPerEntry = 4096;
constexpr std::uint64_t kSpaceMargin = 1 << 20;

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string MegaBytes(std::uint64_t bytes) {
    return std::to_string((bytes + 999999) / 1000000) + " MB";
}

}  // namespace

InstallStage::InstallStage(StageSettings settings, InstallDisk& disk)
    : m_settings(std::move(settings)),
      m_disk(disk),
      m_staging(m_settings.installDir / kStagingName),
      m_backup(m_settings.installDir / kBackupName) {}

fs::path InstallStage::Entry(const std::string& name) const {
    return m_settings.installDir / fs::u8path(name);
}

namespace {

// Runs `step`, which changes nothing on the disk, with every failure turned into the stage's own.
template <typename Step>
void Checked(Step step) {
    try {
        step();
    } catch (const InstallFailure&) {
        throw;
    } catch (const std::exception& e) {
        throw InstallFailure(e.what());
    }
}

}  // namespace

void InstallStage::Run(const InstallLock& held, UpdatePlan plan, bool downloaded) {
    m_held = &held;
    Checked([&] {
        if (held.directory().lexically_normal() != m_settings.installDir.lexically_normal()) {
            throw InstallFailure("the install lock held is not the one of " +
                                 m_settings.installDir.u8string());
        }
        if (downloaded) {
            CheckStaged(plan);
        }
    });
    try {
        // A copy of the program stopped in the middle of its install; its journal says how.
        RecoverInstall(m_disk, m_settings.installDir);
    } catch (const UntrustedJournal& e) {
        throw UntrustedJournalFailure(e.what());
    } catch (const std::exception& e) {
        throw RollbackFailure(std::string("an interrupted install could not be undone: ") +
                              e.what());
    }

    std::vector<Archive> archives;
    std::vector<std::string> replaced;
    Checked([&] {
        // The serial stored never goes down, whatever the caller checked before the lock.
        if (m_settings.manifest) {
            const auto installed = ReadInstalledSerial(m_settings.installDir);
            if (installed && *installed > m_settings.manifest->serial) {
                throw InstallFailure(
                    "the release's serial " + std::to_string(m_settings.manifest->serial) +
                    " is older than " + std::to_string(*installed) + ", the one installed");
            }
        }
        m_removals = downloaded ? PlanRemovals(plan) : std::vector<std::string>{};
        archives = ArchivesToUnpack(m_removals);
        SortOutLeftoverTool(archives);
        m_journal = Prepare(m_removals, archives, replaced);
    });
    if (m_journal.moved.empty() && m_journal.created.empty() && archives.empty()) {
        return;
    }
    m_leftovers.clear();
    for (const Archive& archive : archives) {
        if (!archive.staged) {
            m_leftovers.push_back(archive.name);
        }
    }
    try {
        m_disk.WriteDurably(Entry(kJournalName), FormatJournal(m_journal));
        m_disk.CreateDirectory(m_backup);
        DeleteOldFiles();
        for (const std::string& name : replaced) {
            MoveAside(name);
        }
        Install(archives);
    } catch (const std::exception& e) {
        const std::string cause = e.what();
        try {
            // Failing only to sync the committed journal's directory, the install has landed.
            if (RecoverInstall(m_disk, m_settings.installDir) == Recovery::Finished) {
                return;
            }
        } catch (const std::exception& undo) {
            // The journal stays; the next start or install puts the old installation back.
            throw RollbackFailure(cause +
                                  "; putting the old installation back failed: " + undo.what());
        }
        throw InstallFailure(cause);
    }
    try {
        RecoverInstall(m_disk, m_settings.installDir);
    } catch (const std::exception&) {
        // A file of the old installation still in use (a running tool on Windows): the backup
        // stays under a committed journal, and the next start removes it.
    }
}

void InstallStage::CheckStaged(UpdatePlan plan) const {
    const bool staging = m_disk.Type(m_staging) == fs::file_type::directory;
    for (::Archive archive : PlanArchives(plan)) {
        const std::string name = ArchiveFileName(archive, m_settings.driverDirectory);
        // Without its archives, the plan's removals would clear the installation and put
        // nothing in its place.
        if (!staging ||
            (archive == ::Archive::Driver &&
             !IsDriverDirectoryName(m_settings.driverDirectory, m_settings.sysstr)) ||
            m_disk.Type(m_staging / fs::u8path(name)) != fs::file_type::regular) {
            throw InstallFailure("the update's archive " + name + " is not in " +
                                 m_staging.u8string());
        }
    }
}

std::vector<std::string> InstallStage::PlanRemovals(UpdatePlan plan) const {
    const std::vector<std::string> listing = m_disk.List(m_settings.installDir);
    const auto present = [&](std::string_view name) {
        return std::find(listing.begin(), listing.end(), name) != listing.end();
    };
    std::vector<std::string> removals;
    const auto add = [&](const std::string& name) {
        if (present(name) && std::find(removals.begin(), removals.end(), name) == removals.end()) {
            removals.push_back(name);
        }
    };
    const std::string& driver = m_settings.driverDirectory;
    const bool driverNamed = IsDriverDirectoryName(driver, m_settings.sysstr);
    switch (plan) {
        case UpdatePlan::Full:
            if (driverNamed) {
                add(driver);
            }
            for (const char* name : {"__MACOSX", "img", "intermediate", "files"}) {
                add(name);
            }
            for (const char* suffix : {".app", ".zip", ".exe"}) {
                for (const std::string& name : listing) {
                    if (EndsWith(name, suffix)) {
                        add(name);
                    }
                }
            }
            break;
        case UpdatePlan::Package:
            for (const char* name : {"intermediate", "files", "update.zip"}) {
                add(name);
            }
            break;
        case UpdatePlan::Driver:
            if (driverNamed) {
                add(driver);
            }
            break;
        case UpdatePlan::Empty:
            break;
    }
    return removals;
}

std::vector<InstallStage::Archive> InstallStage::ArchivesToUnpack(
    const std::vector<std::string>& removals) const {
    std::vector<std::string> names;
    if (IsDriverDirectoryName(m_settings.driverDirectory, m_settings.sysstr)) {
        names.push_back(m_settings.driverDirectory + ".zip");
    }
    names.insert(names.end(), {"update.zip", "intermediate.zip", "files.zip"});
    std::vector<std::string> staged;
    if (m_disk.Type(m_staging) == fs::file_type::directory) {
        staged = m_disk.List(m_staging);
    }
    const std::vector<std::string> listing = m_disk.List(m_settings.installDir);
    std::vector<Archive> archives;
    for (const std::string& name : names) {
        const auto in = [&name](const std::vector<std::string>& list) {
            return std::find(list.begin(), list.end(), name) != list.end();
        };
        if (in(staged)) {
            archives.push_back({name, true});
        } else if (in(listing) && !in(removals)) {
            // Copied by an earlier run that stopped before unpacking it, or "update.zip",
            // which unzip leaves behind.
            archives.push_back({name, false});
        }
    }
    return archives;
}

void InstallStage::SortOutLeftoverTool(std::vector<Archive>& archives) {
    if (!m_settings.manifest) {
        return;
    }
    const auto left = std::find_if(archives.begin(), archives.end(),
                                   [this](const Archive& a) { return unzipped(a) && !a.staged; });
    if (left == archives.end()) {
        return;
    }
    std::string digest;
    try {
        digest = FileSha256(Entry(left->name));
    } catch (const ManifestRefusal&) {
        // Not known to be anything, like one that matches nothing.
    }
    const ManifestArchive* signedTool = m_settings.manifest->Find(left->name);
    if (!digest.empty() && ((signedTool && signedTool->sha256 == digest) ||
                            RecordedToolDigest(m_settings.installDir) == digest)) {
        left->judgedSha256 = digest;
        return;
    }
    m_removals.push_back(left->name);
    archives.erase(left);
}

std::string InstallStage::UnzippedToolSha256(const std::vector<Archive>& archives) const {
    if (!m_settings.manifest) {
        return {};
    }
    for (const Archive& archive : archives) {
        if (unzipped(archive)) {
            if (!archive.judgedSha256.empty()) {
                return archive.judgedSha256;
            }
            // Prepare held it to the manifest.
            const ManifestArchive* signedTool = m_settings.manifest->Find(archive.name);
            return signedTool ? signedTool->sha256 : std::string();
        }
    }
    return {};
}

InstallJournal InstallStage::Prepare(const std::vector<std::string>& removals,
                                     const std::vector<Archive>& archives,
                                     std::vector<std::string>& replaced) const {
    const std::string installDir = m_settings.installDir.u8string();
    // Names that the install directory's file system takes for one entry are one entry here.
    const NameRule rule = VolumeNameRule(m_settings.installDir, m_settings.sysstr);
    const auto fold = [rule](const std::string& name) { return FoldName(name, rule); };
    std::set<std::string> archiveNames;
    for (const Archive& archive : archives) {
        archiveNames.insert(fold(archive.name));
    }
    std::set<std::string> workingNames;
    for (std::string_view name : kWorkingNames) {
        workingNames.insert(fold(std::string(name)));
    }

    // The top-level names the copy and the unpacking write, in the order they are first met.
    std::vector<std::string> writes;
    std::set<std::string> written;
    const auto write = [&](const std::string& name) {
        if (written.insert(fold(name)).second) {
            writes.push_back(name);
        }
    };
    std::uint64_t unpackedBytes = 0;
    for (const Archive& archive : archives) {
        const fs::path file =
            archive.staged ? m_staging / fs::u8path(archive.name) : Entry(archive.name);
        if (archive.staged) {
            write(archive.name);
        }
        const bool withUnzip = unzipped(archive);
        // A leftover tool archive already judged by its digest is not held to this manifest.
        const std::optional<ReleaseManifest> noManifest;
        CheckArchiveWhole(file, archive.name,
                          archive.judgedSha256.empty() ? m_settings.manifest : noManifest,
                          withUnzip, m_staging);
        const ZipReader reader(file);
        for (std::size_t i = 0; i < reader.size(); ++i) {
            const ZipEntry entry = reader.entry(i);
            unpackedBytes += entry.size + kSlackPerEntry;
            // Our reader skips links; unzip makes them.
            if (entry.isSymlink && !withUnzip) {
                continue;
            }
            const std::vector<std::string> parts = ContainedEntryParts(entry.name, windows());
            if (parts.empty()) {
                continue;
            }
            const auto refuse = [&](const std::string& why) {
                return InstallFailure(file.u8string() + ": the entry \"" + ShownName(entry.name) +
                                      "\" cannot be unpacked: " + why);
            };
            if (const auto fault = EntryPathFault(parts, installDir, m_settings.sysstr)) {
                throw refuse(*fault);
            }
            // Landing on an archive would unpack or delete the wrong one; landing on the
            // stage's own names would undo the stage.
            for (const std::vector<std::string>& names :
                 {parts, withUnzip ? ContainedEntryParts(entry.name, true) : parts}) {
                const std::string top = fold(names.front());
                if (archiveNames.count(top) != 0 || workingNames.count(top) != 0) {
                    throw refuse("it would replace the install directory's own \"" +
                                 ShownName(names.front()) + "\"");
                }
                write(names.front());
            }
        }
    }

    // The serial goes with the install: into the backup if one is there, then written anew.
    if (m_settings.manifest) {
        write(kReleaseSerialName);
    }
    if (!UnzippedToolSha256(archives).empty()) {
        write(kToolDigestName);
    }

    const std::uint64_t needed = unpackedBytes + kSpaceMargin;
    const std::uint64_t available = m_disk.Available(m_settings.installDir);
    if (available < needed) {
        throw InstallFailure("no space left in " + installDir + ": " + MegaBytes(needed) +
                             " needed, " + MegaBytes(available) + " free");
    }

    InstallJournal journal;
    const std::vector<std::string> listing = m_disk.List(m_settings.installDir);
    std::map<std::string, std::string> existing;  // folded name to the name as listed
    for (const std::string& name : listing) {
        existing.emplace(fold(name), name);
    }
    std::set<std::string> moved;
    for (const std::string& name : removals) {
        moved.insert(fold(name));
        journal.moved.push_back(name);
    }
    // An archive left at the top stays there to be unpacked; ExtractZipFile moves it into the
    // backup afterwards, and unzip leaves "update.zip" where it is.
    for (const Archive& archive : archives) {
        if (!archive.staged) {
            moved.insert(fold(archive.name));
            if (windows() || archive.name != "update.zip") {
                journal.moved.push_back(archive.name);
            }
        }
    }
    for (const std::string& name : writes) {
        const auto found = existing.find(fold(name));
        if (found == existing.end()) {
            journal.created.push_back(name);
        } else if (moved.insert(fold(found->second)).second) {
            journal.moved.push_back(found->second);
            replaced.push_back(found->second);
        }
    }
    // The next start would refuse a journal with such a name, and leave the install half done.
    for (const auto* names : {&journal.moved, &journal.created}) {
        for (const std::string& name : *names) {
            if (const auto fault = JournalNameFault(name, installDir, m_settings.sysstr)) {
                throw InstallFailure("the install cannot keep a journal of " + installDir +
                                     ": the entry " + *fault);
            }
        }
    }
    // Nor would it read a journal larger than any install of one installation needs.
    InstallJournal committed = journal;
    committed.state = InstallJournal::State::Committed;
    if (std::max(FormatJournal(journal).size(), FormatJournal(committed).size()) >
        kMaxJournalBytes) {
        throw InstallFailure("the install cannot keep a journal of " + installDir +
                             ": it would be larger than " + std::to_string(kMaxJournalBytes) +
                             " bytes");
    }
    return journal;
}

void InstallStage::Install(const std::vector<Archive>& archives) {
    if (m_disk.Type(m_staging) == fs::file_type::directory) {
        CopyFiles(m_staging, m_settings.installDir);
    }
    Unpack(archives);
    if (m_settings.manifest) {
        m_disk.WriteDurably(Entry(kReleaseSerialName),
                            InstalledSerialText(m_settings.manifest->serial));
    }
    if (const std::string tool = UnzippedToolSha256(archives); !tool.empty()) {
        m_disk.WriteDurably(Entry(kToolDigestName), RecordedToolDigestText(tool));
    }
    // "committed" must not reach the device before the new installation and the backup do.
    // What stands at a moved entry's name now is the install's: the old entry is in the backup.
    std::vector<std::string> written = m_journal.created;
    written.insert(written.end(), m_journal.moved.begin(), m_journal.moved.end());
    m_disk.MakeDurable(m_settings.installDir, written);
    m_journal.state = InstallJournal::State::Committed;
    m_disk.WriteDurably(Entry(kJournalName), FormatJournal(m_journal));
}

void InstallStage::DeleteOldFiles() {
    for (const std::string& name : m_removals) {
        MoveAside(name);
    }
}

void InstallStage::MoveAside(const std::string& name) {
    try {
        m_disk.Rename(Entry(name), m_backup / fs::u8path(name));
    } catch (const DiskError&) {
        if (EndsWith(name, ".zip")) {
            std::cout << "Unable to delete file " << name << std::endl;
        } else if (EndsWith(name, ".exe")) {
            std::cout << "Unable to delete exe file" << name << std::endl;
        }
        throw;
    }
}

void InstallStage::CopyFiles(const fs::path& sourceDir, const fs::path& targetDir) {
    if (m_disk.Type(targetDir) == fs::file_type::not_found) {
        m_disk.CreateDirectory(targetDir);
    }
    for (const std::string& name : m_disk.List(sourceDir)) {
        const fs::path source = sourceDir / fs::u8path(name);
        const fs::path target = targetDir / fs::u8path(name);
        const fs::file_type type = m_disk.Type(source);
        if (type == fs::file_type::regular) {
            if (m_disk.Type(target) != fs::file_type::not_found) {
                m_disk.RemoveAll(target);
            }
            m_disk.Rename(source, target);
        } else if (type == fs::file_type::directory) {
            CopyFiles(source, target);
        }
    }
}

void InstallStage::Unpack(const std::vector<Archive>& archives) {
    for (const Archive& archive : archives) {
        if (unzipped(archive)) {
            // unzip keeps what a bundle needs (links, modes); the archive stays behind.
            RunUnzip(Entry(archive.name));
        } else {
            ExtractZipFile(Entry(archive.name));
        }
    }
}

void InstallStage::ExtractZipFile(const fs::path& filePath) {
    std::this_thread::sleep_for(m_settings.pause);
    ExtractArchive(filePath, m_settings.installDir, windows(), m_disk);
    const std::string name = filePath.filename().u8string();
    if (std::find(m_leftovers.begin(), m_leftovers.end(), name) != m_leftovers.end()) {
        // Part of the old installation: a rollback brings it back.
        m_disk.Rename(filePath, m_backup / fs::u8path(name));
    } else {
        m_disk.RemoveAll(filePath);
    }
}

void InstallStage::RunUnzip(const fs::path& archive) const {
    // unzip holds the lock too: should this process end while it still writes (CANCEL, a
    // kill), the next copy waits for it to end before it undoes the install, instead of
    // undoing it under unzip's hands and leaving what unzip writes after.
    const ProcessResult result = RunProcess("unzip", {archive.u8string()}, m_settings.installDir,
                                            {}, nullptr, m_held->native());
    // Exit status 1 is unzip's word for warnings, every file unpacked.
    if (!result.started || (result.exitStatus != 0 && result.exitStatus != 1)) {
        throw InstallFailure(
            "unzip " + archive.u8string() + ": " +
            (result.started ? "exit status " + std::to_string(result.exitStatus) : result.error));
    }
}
