// Where the roads of this machine's program find its build: the program, the service, the
// certificates and the demo catalogue, as the build defines them for the end-to-end tests.
#pragma once

#include <string>

#include "updater_session.h"

inline const SessionPaths kDemoPaths = {E2E_UPDATER,   E2E_SERVICE, E2E_CERTS,
                                        E2E_CATALOGUE, E2E_IMAGES,  E2E_PORT};
inline const std::string kTitle = "TEVAL EU Coordinator Update Tool";
inline const std::string kDriver = "CP210x_VCP_Mac";
