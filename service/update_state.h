// The update state: the newest and the installed versions, the download addresses and the
// driver record's values. An empty text means the value has not been found.
#pragma once

#include <string>

struct UpdateState {
    std::string UpdateToolVersion;
    std::string UpdateToolUrl;
    std::string nV420PackageVersion;
    std::string nV420PackageUrl;
    std::string IntermediateUrl;
    std::string CP210x_VCP_DriverVersion;
    std::string CP210x_VCP_DriverDirectory;
    std::string CP210x_VCP_DriverInstaller;
    std::string CP210x_VCP_DriverLink;
    std::string current_UpdateToolVersion;
    std::string current_nV420PackageVersion;
    std::string current_CP210x_VCP_DriverVersion;
};
