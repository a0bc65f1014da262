/*
 * Plays a client's update against the written tree, one platform after another. Run reads the
 * version document and the driver record into one UpdateState and compares them with what was
 * meant to be published. Unpack then follows the addresses that state holds, checks the archives'
 * entries and unpacks them into a scratch install directory, whose versions must match the
 * announced ones. The order counts, since a step uses what earlier ones left in the state or on
 * the disk. The first mismatch ends the whole check with PublishRefusal.
 */
#include "read_back.h"

#include <fstream>
#include <iterator>

#include "entry_name_rules.h"
#include "entry_path.h"
#include "installed_versions.h"
#include "publish_refusal.h"
#include "published_tree.h"
#include "release_folder.h"
#include "run_process.h"
#include "system_leftovers.h"
#include "text_file.h"
#include "version_document.h"
#include "zip_extract.h"
#include "zip_reader.h"

namespace fs = std::filesystem;

namespace {

// The stream is not tested: a file that cannot be opened comes back as an empty string, and the
// reader it is handed to has to judge that. Binary mode keeps the bytes as they were written.
std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Compares byte for byte. With "1.2" read and "1.3" written, the refusal says that the updater
// reads the field as "1.2", not "1.3".
void Same(const std::string& shown, const char* what, const std::string& read,
          const std::string& written) {
    if (read != written) {
        throw PublishRefusal(shown, std::string("the updater reads ") + what + " as \"" + read +
                                        "\", not \"" + written + "\"");
    }
}

// One archive of the version document or the driver record: where its address leads in the
// tree, and the one top-level entry it must unpack.
struct PublishedArchive {
    // The full address with the base still in front and its percent-encoding intact; Unpack turns
    // it into a path.
    std::string address;
    std::string fileName;  // as the updater names it in the install directory
    std::string top;
};

// Made for a single Run: the archives are copied into the install directory under fixed names, so
// it has to start out empty.
class PlatformReadBack {
  public:
    PlatformReadBack(const fs::path& site, const std::string& shownSite, const std::string& base,
                     const PublishedPlatform& platform, const fs::path& install)
        : m_site(site),
          m_shownSite(shownSite),
          m_base(base),
          m_platform(platform),
          m_install(install),
          m_sysstr(platform.description.sysstr),
          m_windows(m_sysstr == "Windows") {}

    void Run() {
        const std::string documentPath = VersionDocumentPath(m_sysstr);
        const std::string documentShown = Shown(documentPath);
        UpdateState state;
        try {
            // The tree's paths begin with a slash. It is cut off because joining an absolute path
            // to m_site would replace m_site instead of extending it.
            ApplyVersionDocument(Slurp(m_site / documentPath.substr(1)), state);
        } catch (const MalformedVersionDocument& e) {
            throw PublishRefusal(documentShown, e.what());
        }
        const UpdateState& written = m_platform.versionDocument;
        Same(documentShown, "UpdateToolVersion", state.UpdateToolVersion,
             written.UpdateToolVersion);
        Same(documentShown, "UpdateToolUrl", state.UpdateToolUrl, written.UpdateToolUrl);
        Same(documentShown, "nV420PackageVersion", state.nV420PackageVersion,
             written.nV420PackageVersion);
        Same(documentShown, "nV420PackageUrl", state.nV420PackageUrl, written.nV420PackageUrl);
        Same(documentShown, "IntermediateUrl", state.IntermediateUrl, written.IntermediateUrl);

        const std::string recordShown = Shown(DriverRecordPath(m_platform.description.key));
        const auto record = ParseDriverRecord(
            Slurp(m_site / DriverRecordPath(m_platform.description.key).substr(1)));
        if (!record) {
            throw PublishRefusal(recordShown, "the updater cannot use it as a driver record");
        }
        const DriverRecord& intended = m_platform.driverRecord;
        Same(recordShown, "the driver's version", record->version, intended.version);
        Same(recordShown, "the driver's directory", record->directory, intended.directory);
        Same(recordShown, "the driver's installer", record->installer, intended.installer);
        Same(recordShown, "the driver's link", record->link, intended.link);
        // Merged into the state just read, so that the unpacking and the version checks below rest
        // on what a client would have read, not on what was intended.
        ApplyDriverRecord(*record, state);

        // In the order the updater unpacks them, each into the install directory.
        fs::create_directories(m_install);
        // The local archive name is built from the record's directory: a directory "Driver" gives
        // "Driver.zip", which must unpack "Driver" and nothing beside it.
        Unpack({state.CP210x_VCP_DriverLink, state.CP210x_VCP_DriverDirectory + ".zip",
                state.CP210x_VCP_DriverDirectory});
        Unpack({state.UpdateToolUrl, "update.zip", m_platform.toolName});
        Unpack({state.IntermediateUrl, "intermediate.zip", "intermediate"});
        Unpack({state.nV420PackageUrl, "files.zip", "files"});

        // Supplies the current_ fields from the unpacked files, so it has to follow all four
        // archives; the checks below hold them against the versions the documents announce.
        ReadInstalledVersions(m_install, m_sysstr, state);
        const std::string installShown = m_platform.description.key + " installation";
        Same(installShown + " unpacked from " + state.UpdateToolUrl, "the installed tool's version",
             state.current_UpdateToolVersion, state.UpdateToolVersion);
        Same(installShown + " unpacked from " + state.nV420PackageUrl,
             "the installed firmware's version", state.current_nV420PackageVersion,
             state.nV420PackageVersion);
        Same(installShown + " unpacked from " + state.CP210x_VCP_DriverLink,
             "the installed driver's version", state.current_CP210x_VCP_DriverVersion,
             state.CP210x_VCP_DriverVersion);
    }

  private:
    std::string Shown(const std::string& treePath) const { return m_shownSite + treePath; }

    void Unpack(const PublishedArchive& archive) {
        const std::string prefix = m_base + "/";
        if (archive.address.compare(0, prefix.size(), prefix) != 0) {
            throw PublishRefusal(archive.address, "does not lie below the base address " + m_base);
        }
        // The addresses percent-encode what a path may not carry; the tree's names do not.
        const std::string treePath = "/" + Decoded(archive.address.substr(prefix.size()));
        const std::string shown = Shown(treePath);
        const fs::path file = m_site / fs::u8path(treePath.substr(1));
        if (!fs::is_regular_file(file)) {
            throw PublishRefusal(shown, "missing: the version document or driver record names it");
        }
        const fs::path installed = m_install / fs::u8path(archive.fileName);
        // copy_file throws when the target exists, so an archive cannot silently replace something
        // that an earlier one unpacked under the same name.
        fs::copy_file(file, installed);
        const bool withUnzip = archive.fileName == "update.zip" && !m_windows;
        try {
            CheckArchive(installed);
            if (withUnzip) {
                // That updater unpacks its tool with unzip, so unzip must take it too.
                const ProcessResult test =
                    RunProcess("unzip", {"-tq", installed.u8string()}, m_install);
                if (!test.succeeded()) {
                    // Thrown as a ZipError so that the handler below reports it as damage to the
                    // published file. The text tells an unzip that ran and failed from one that
                    // could not be started.
                    throw ZipError("unzip -t: " +
                                   (test.started ? "exit status " + std::to_string(test.exitStatus)
                                                 : test.error));
                }
            }
            const ZipReader reader(installed);
            // The entries are all checked before the first is unpacked, so a refused archive puts
            // none of its contents into the install directory.
            for (std::size_t i = 0; i < reader.size(); ++i) {
                CheckEntry(shown, reader.entry(i), archive.top, withUnzip);
            }
        } catch (const ZipError& e) {
            throw PublishRefusal(shown, std::string("damaged: ") + e.what());
        }
        if (withUnzip) {
            // No target folder is given, so unzip unpacks into its working directory.
            const ProcessResult result = RunProcess("unzip", {installed.u8string()}, m_install);
            if (!result.succeeded()) {
                throw PublishRefusal(shown, "unzip cannot unpack it");
            }
        } else {
            ExtractArchive(installed, m_install, m_windows);
        }
        fs::remove(installed);
    }

    // `linksKept`: unzip unpacks the archive, and makes its links, as a macOS bundle needs.
    void CheckEntry(const std::string& shown, const ZipEntry& entry, const std::string& top,
                    bool linksKept) const {
        // Builds the refusal without throwing it; the throw stays visible at the place of the
        // check.
        const auto refuse = [&](const std::string& why) {
            return PublishRefusal(shown, "the entry \"" + entry.name + "\" " + why);
        };
        if (entry.isSymlink && !linksKept) {
            throw refuse("is a symbolic link, which the updater does not unpack");
        }
        const std::vector<std::string> parts = ContainedEntryParts(entry.name, m_windows);
        // This has to come before parts.front() below, which needs at least one part.
        if (parts.empty()) {
            throw refuse("names no file");
        }
        if (const auto fault = EntryPathFault(parts, CheckedInstallDirectory(m_sysstr), m_sysstr)) {
            throw refuse("cannot be unpacked: " + *fault);
        }
        // Looks at the folders on the way as well as the last name, so a leftover folder is
        // refused along with what lies in it.
        for (const std::string& part : parts) {
            if (IsSystemLeftover(part)) {
                throw refuse("is what an operating system leaves behind, which is never published");
            }
        }
        // Each archive holds one entry of the install directory: the tool or its own folder.
        if (parts.front() != top) {
            throw refuse("is not \"" + top + "\" or in it, the one entry this archive unpacks");
        }
    }

    // "a%20b" becomes "a b": at the percent sign the two digits after it are read as hexadecimal
    // 20, which is 32, a space, and i skips them. A percent sign with fewer than two characters
    // after it is copied as it is, and so is a plus sign.
    static std::string Decoded(const std::string& path) {
        std::string out;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '%' && i + 2 < path.size()) {
                out.push_back(static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(path[i]);
            }
        }
        return out;
    }

    fs::path m_site;
    std::string m_shownSite;
    std::string m_base;
    // A reference to the caller's element, which must outlive this object; ReadBack uses the
    // object up within one statement.
    const PublishedPlatform& m_platform;
    fs::path m_install;
    std::string m_sysstr;
    // Declared after m_sysstr because its initialiser reads it, and members are initialised in the
    // order of their declaration.
    bool m_windows;
};

}  // namespace

void ReadBack(const fs::path& site, const std::string& shownSite, const std::string& base,
              const std::vector<PublishedPlatform>& platforms, const fs::path& scratch) {
    for (const PublishedPlatform& platform : platforms) {
        // A scratch folder per platform keeps one platform's unpacked files from standing in for
        // something the other's archives lack.
        PlatformReadBack(site, shownSite, base, platform, scratch / platform.description.key).Run();
    }
}
