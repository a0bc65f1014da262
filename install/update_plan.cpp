#include "update_plan.h"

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
