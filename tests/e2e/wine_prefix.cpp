#include "wine_prefix.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include "child_process.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The cache folder and PATH as this process has them, so the copy comes from the same template
// that scripts/wine-prefix keeps for every other caller.
std::vector<std::string> ScriptEnvironment() {
    std::vector<std::string> env;
    for (const char* name : {"PATH", "HOME", "XDG_CACHE_HOME", "UPDATER_CACHE_DIR", "TMPDIR"}) {
        if (const auto variable = InheritedVariable(name)) {
            env.push_back(*variable);
        }
    }
    return env;
}

}  // namespace

WinePrefix::WinePrefix(fs::path dir, const std::vector<fs::path>& cas) : m_dir(std::move(dir)) {
    ChildProcess::Options o;
    o.program = E2E_WINE_PREFIX_SCRIPT;
    o.args = {"copy", m_dir.string()};
    for (const fs::path& ca : cas) {
        o.args.push_back(ca.string());
    }
    o.env = ScriptEnvironment();
    const fs::path log = m_dir.string() + ".log";
    o.stderrFile = log;
    ChildProcess script(o);
    // Making the template the first time takes a fresh Wine start, 10 to 25 s.
    if (script.WaitForExit(300s) != std::optional<int>(0)) {
        throw std::runtime_error("scripts/wine-prefix copy failed: " + ReadFile(log));
    }
}

WinePrefix::~WinePrefix() {
    ChildProcess::Options o;
    o.program = "/usr/bin/env";
    o.args = {"wineserver", "-k"};
    o.env = ScriptEnvironment();
    o.env.push_back("WINEPREFIX=" + m_dir.string());
    ChildProcess server(o);
    server.WaitForExit(30s);
}
