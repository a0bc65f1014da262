/*
 * Judges an archive in two steps, first against the signed manifest if there is one, then by
 * having unzip or libzip read its entries. Returning normally is the only sign of success; each
 * refusal is an exception.
 */
#include "archive_check.h"

#include "install_stage.h"
#include "release_archive.h"
#include "run_process.h"
#include "zip_extract.h"
#include "zip_reader.h"

void CheckArchiveWhole(const std::filesystem::path& file, const std::string& name,
                       const std::optional<ReleaseManifest>& manifest, bool withUnzip,
                       const std::filesystem::path& workDir) {
    if (manifest) {
        try {
            CheckReleaseArchive(file, name, *manifest);
        } catch (const ManifestRefusal& e) {
            throw NotTheSignedArchive(e.what());
        }
    }
    if (!withUnzip) {
        CheckArchive(file);
        return;
    }
    const ProcessResult result = RunProcess("unzip", {"-tq", file.u8string()}, workDir);
    // Exit status 1 means warnings only, every entry tested sound.
    if (!result.started || (result.exitStatus != 0 && result.exitStatus != 1)) {
        // A program that did not start has no exit status worth reporting, so its start error is
        // given instead.
        throw ZipError(
            "unzip -t " + file.u8string() + ": " +
            (result.started ? "exit status " + std::to_string(result.exitStatus) : result.error));
    }
}
