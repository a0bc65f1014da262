#include "update_plan.h"

#include <algorithm>
#include <array>

#include "entry_name_rules.h"
#include "install_names.h"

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
    return ArchiveFileName(archive, state.CP210x_VCP_DriverDirectory);
}

std::string ArchiveFileName(Archive archive, const std::string& driverDirectory) {
    switch (archive) {
        case Archive::Driver:
            return driverDirectory + ".zip";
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

namespace {

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b, bool ignoreCase) {
    if (!ignoreCase) {
        return a == b;
    }
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

}  // namespace

bool IsDriverDirectoryName(std::string_view name, std::string_view sysstr) {
    if (!IsPlainEntryName(name)) {
        return false;
    }
    const bool windows = sysstr == "Windows";
    const bool ignoreCase = windows || sysstr == "Darwin";
    static constexpr std::array<std::string_view, 6> kInstallEntries = {
        "lang.txt", "files", "intermediate", "img", "__MACOSX", "update"};
    for (std::string_view own : kInstallEntries) {
        if (SameName(name, own, ignoreCase)) {
            return false;
        }
    }
    for (std::string_view own : kWorkingNames) {
        if (SameName(name, own, ignoreCase)) {
            return false;
        }
    }
    // "x.zip" would be taken for an archive and unpacked or removed as one, "x.exe" and "x.app"
    // for the update tool.
    for (std::string_view suffix : {".zip", ".exe", ".app"}) {
        if (name.size() >= suffix.size() &&
            SameName(name.substr(name.size() - suffix.size()), suffix, ignoreCase)) {
            return false;
        }
    }
    if (windows && (name.back() == '.' || name.back() == ' ' || IsWindowsDeviceName(name))) {
        return false;
    }
    return true;
}
