// The install stage of DownloadWorker: replacing the old installation with the archives of the
// staging directory.
#include <iostream>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "download_worker.h"
#include "run_process.h"
#include "zip_extract.h"
#include "zip_reader.h"

namespace fs = std::filesystem;

namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Top-level names only: the archives inside the staging directory must stay for the copy.
std::vector<std::string> NamesEndingWith(const fs::path& dir, std::string_view suffix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().u8string();
        if (EndsWith(name, suffix)) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// Removes the entries in listing order and stops at the first that cannot go; returns its name.
// `withContents` empties directories; without it a directory that is not empty cannot go.
std::optional<std::string> RemoveEntriesEndingWith(const fs::path& dir, std::string_view suffix,
                                                   bool withContents) {
    for (const std::string& name : NamesEndingWith(dir, suffix)) {
        std::error_code ec;
        const fs::path entry = dir / fs::u8path(name);
        if (withContents) {
            fs::remove_all(entry, ec);
        } else {
            fs::remove(entry, ec);
        }
        if (ec) {
            return name;
        }
    }
    return std::nullopt;
}

bool EntryExists(const fs::path& entry) {
    std::error_code ec;
    return fs::symlink_status(entry, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

fs::path DownloadWorker::InstallEntry(const std::string& name) const {
    return m_settings.updateToolPath / fs::u8path(name);
}

void DownloadWorker::DeleteOldFiles() {
    const fs::path& dir = m_settings.updateToolPath;
    std::error_code ignored;
    if (!fs::exists(dir, ignored)) {
        fs::create_directories(dir, ignored);
        return;
    }
    const std::string& driver = m_settings.state.CP210x_VCP_DriverDirectory;
    if (IsDriverDirectoryName(driver, m_settings.sysstr)) {
        fs::remove_all(InstallEntry(driver), ignored);
    }
    for (const char* name : {"__MACOSX", "img", "intermediate", "files"}) {
        fs::remove_all(InstallEntry(name), ignored);
    }
    RemoveEntriesEndingWith(dir, ".app", true);
    if (const auto failed = RemoveEntriesEndingWith(dir, ".zip", false)) {
        std::cout << "Unable to delete file " << *failed << std::endl;
    }
    if (const auto failed = RemoveEntriesEndingWith(dir, ".exe", false)) {
        std::cout << "Unable to delete exe file" << *failed << std::endl;
    }
}

void DownloadWorker::CopyFiles(const fs::path& sourceDir, const fs::path& targetDir) {
    if (!fs::exists(targetDir)) {
        fs::create_directories(targetDir);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(sourceDir)) {
        const fs::path target = targetDir / entry.path().filename();
        const fs::file_status status = entry.symlink_status();
        if (fs::is_regular_file(status)) {
            // Replace a link rather than write through it to wherever it points.
            if (fs::is_symlink(fs::symlink_status(target))) {
                fs::remove(target);
            }
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
        } else if (fs::is_directory(status)) {
            CopyFiles(entry.path(), target);
        }
    }
}

void DownloadWorker::ExtractZipFile(const fs::path& filePath) {
    Pause();
    ExtractArchive(filePath, m_settings.updateToolPath, windows());
    fs::remove(filePath);
}

void DownloadWorker::RemoveReplacedParts(UpdatePlan plan) {
    std::error_code ignored;
    switch (plan) {
        case UpdatePlan::Full:
            DeleteOldFiles();
            break;
        case UpdatePlan::Package:
            fs::remove_all(InstallEntry("intermediate"), ignored);
            fs::remove_all(InstallEntry("files"), ignored);
            fs::remove(InstallEntry("update.zip"), ignored);
            break;
        case UpdatePlan::Driver:
            // The driver probe has passed, so the name is the driver directory's alone.
            fs::remove_all(InstallEntry(m_settings.state.CP210x_VCP_DriverDirectory), ignored);
            break;
        case UpdatePlan::Empty:
            break;
    }
}

void DownloadWorker::CheckStagedArchives(UpdatePlan plan) const {
    for (Archive archive : PlanArchives(plan)) {
        const fs::path file = StagingFile(archive);
        if (archive == Archive::UpdateTool && !windows()) {
            // unzip unpacks this one, so unzip judges it: it reads methods that libzip does not.
            CheckWithUnzip(file);
        } else {
            CheckArchive(file);
        }
    }
}

void DownloadWorker::CheckWithUnzip(const fs::path& archive) const {
    const ProcessResult result = RunProcess("unzip", {"-tq", archive.u8string()}, m_staging);
    // Exit status 1 means warnings only, every entry tested sound.
    if (!result.started || (result.exitStatus != 0 && result.exitStatus != 1)) {
        throw ZipError(
            "unzip -t " + archive.u8string() + ": " +
            (result.started ? "exit status " + std::to_string(result.exitStatus) : result.error));
    }
}

void DownloadWorker::InstallStage(UpdatePlan plan, bool downloaded) {
    if (downloaded) {
        // Nothing of the working installation goes before every new archive is known to unpack.
        CheckStagedArchives(plan);
        RemoveReplacedParts(plan);
    }
    CopyFiles(m_staging, m_settings.updateToolPath);
    Unpack();
    std::error_code ignored;
    fs::remove_all(m_staging, ignored);
}

void DownloadWorker::Unpack() {
    // Whatever the plan: an archive an interrupted run left behind is unpacked too.
    const std::string& driver = m_settings.state.CP210x_VCP_DriverDirectory;
    if (IsDriverDirectoryName(driver, m_settings.sysstr) &&
        EntryExists(InstallEntry(driver + ".zip"))) {
        ExtractZipFile(InstallEntry(driver + ".zip"));
    }
    const fs::path update = InstallEntry("update.zip");
    if (EntryExists(update)) {
        if (windows()) {
            ExtractZipFile(update);
        } else {
            // unzip keeps what a bundle needs (links, modes); the archive stays behind.
            RunUnzip(update);
        }
    }
    for (const char* name : {"intermediate.zip", "files.zip"}) {
        if (EntryExists(InstallEntry(name))) {
            ExtractZipFile(InstallEntry(name));
        }
    }
}

void DownloadWorker::RunUnzip(const fs::path& archive) const {
    // Its outcome is not checked: what it could not unpack shows up as a missing tool later.
    RunProcess("unzip", {archive.u8string()}, m_settings.updateToolPath);
}
