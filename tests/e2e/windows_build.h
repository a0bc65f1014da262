// Where the roads of the Windows program find its build: E2E_WINDOWS_BUILD names its build
// folder, configured with the demo settings, which holds the program, the test certificates and
// the Windows catalogue; this build gives the service and the pictures.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>

#include "temp_dir.h"
#include "updater_session.h"

inline std::filesystem::path WindowsBuild() {
    const char* build = std::getenv("E2E_WINDOWS_BUILD");
    if (!build || !*build) {
        throw std::runtime_error("E2E_WINDOWS_BUILD names no Windows build folder");
    }
    return build;
}

// The port the Windows program was built to ask, from its build's settings.
inline int BuiltPort(const std::filesystem::path& build) {
    const std::string cache = ReadFile(build / "CMakeCache.txt");
    std::smatch m;
    if (!std::regex_search(cache, m, std::regex("\nUPDATER_DEMO_PORT:[A-Z]*=([0-9]+)\n"))) {
        throw std::runtime_error("no UPDATER_DEMO_PORT in " + (build / "CMakeCache.txt").string());
    }
    return std::stoi(m[1]);
}

inline SessionPaths WindowsPaths() {
    const std::filesystem::path build = WindowsBuild();
    SessionPaths paths;
    paths.updater = build / "app" / "coordinator-updater.exe";
    paths.service = E2E_SERVICE;
    paths.certs = build / "test-certs";
    paths.catalogue = build / "demo" / "catalogue" / "windows";
    paths.images = E2E_IMAGES;
    paths.port = BuiltPort(build);
    return paths;
}
