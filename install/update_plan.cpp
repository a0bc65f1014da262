#include "update_plan.h"

#include <array>

#include "entry_name_rules.h"
#include "install_names.h"
#include "name_folding.h"

UpdatePlan ChooseUpdatePlan(const UpdateState& state) {
    if (state.UpdateToolVersion != state.current_UpdateToolVersion) {
        return UpdatePlan::Full;
    }
    if (state.nV420PackageVersion != state.current_nV420PackageVersion) {
        return UpdatePlan::Package;
    }
    if (state.CP210x_VCP_DriverVersion != state.current_CP210x_VCP_DriverVersion) {
        return UpdatePlan::Driver;
    }
    return UpdatePlan::Empty;
}

std::vector<Archive> PlanArchives(UpdatePlan plan) {
    switch (plan) {
        case UpdatePlan::Full:
            return {Archive::Driver, Archive::UpdateTool, Archive::Intermediate, Archive::Firmware};
        case UpdatePlan::Package:
            return {Archive::Intermediate, Archive::Firmware};
        case UpdatePlan::Driver:
            return {Archive::Driver};
        case UpdatePlan::Empty:
            break;
    }
    return {};
}

const std::string& ArchiveAddress(Archive archive, const UpdateState& state) {
    switch (archive) {
        case Archive::Driver:
            return state.CP210x_VCP_DriverLink;
        case Archive::UpdateTool:
            return state.UpdateToolUrl;
        case Archive::Intermediate:
            return state.IntermediateUrl;
        case Archive::Firmware:
            break;
    }
    return state.nV420PackageUrl;
}

std::string ArchiveFileName(Archive archive, const UpdateState& state) {
    switch (archive) {
        case Archive::Driver:
            return state.CP210x_VCP_DriverDirectory + ".zip";
        case Archive::UpdateTool:
            return "update.zip";
        case Archive::Intermediate:
            return "intermediate.zip";
        case Archive::Firmware:
            break;
    }
    return "files.zip";
}

bool IsPlainEntryName(std::string_view name) {
    // A NUL would cut the name short in the system's calls: "..\0x" would act as "..". A colon
    // makes "D:" a drive-relative path on Windows, which a join with the install directory
    // would leave; no name we need holds one, so it is refused everywhere.
    static constexpr std::string_view kForbidden("/\\:\0", 4);
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(kForbidden) == std::string_view::npos;
}

bool IsDriverDirectoryName(std::string_view name, std::string_view sysstr) {
    if (!IsPlainEntryName(name)) {
        return false;
    }
    const bool windows = sysstr == "Windows";
    // The file systems as they come: the publisher checks with this too, and cannot know the
    // volume a client installs on.
    const NameRule rule = NameRuleFor(sysstr);
    const std::string folded = FoldName(name, rule);
    const auto same = [&](std::string_view own) { return folded == FoldName(own, rule); };
    static constexpr std::array<std::string_view, 6> kInstallEntries = {
        "lang.txt", "files", "intermediate", "img", "__MACOSX", "update"};
    for (std::string_view own : kInstallEntries) {
        if (same(own)) {
            return false;
        }
    }
    for (std::string_view own : kWorkingNames) {
        if (same(own)) {
            return false;
        }
    }
    // "x.zip" would be taken for an archive and unpacked or removed as one, "x.exe" and "x.app"
    // for the update tool.
    for (std::string_view suffix : {".zip", ".exe", ".app"}) {
        const std::string end = FoldName(suffix, rule);
        if (folded.size() >= end.size() &&
            folded.compare(folded.size() - end.size(), end.size(), end) == 0) {
            return false;
        }
    }
    if (windows && (name.back() == '.' || name.back() == ' ' || IsWindowsDeviceName(name))) {
        return false;
    }
    return true;
}
