// One run of the real updater as a person sees it: the local update service and the program
// started as separate processes, the window looked at and clicked through the X server.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "child_process.h"
#include "wizard_window.h"

// Where the pieces are, as the build made them.
struct SessionPaths {
    std::filesystem::path updater;    // the coordinator-updater program
    std::filesystem::path service;    // the update-service program
    std::filesystem::path certs;      // server.pem, server.key
    std::filesystem::path catalogue;  // made by make-demo-catalogue
    std::filesystem::path images;     // the img folder given beside it; empty for none
    int port = 0;                     // the one the updater was built to ask

    // The private release key of the build the certificates come from, which its program holds.
    std::filesystem::path releaseKey() const {
        return certs.parent_path() / "test-keys" / "release.key";
    }
};

// How the updater is started, beyond where its pieces are.
struct StartOptions {
    std::string locale = "C.UTF-8";  // LC_ALL; this one names no language
    // A Windows updater runs under Wine in this prefix (see WinePrefix); empty for a program
    // of this machine.
    std::filesystem::path winePrefix;
};

// The update service on the fixed port, serving one of the catalogue's roots.
class ServiceProcess {
  public:
    ServiceProcess(const SessionPaths& paths, const std::string& catalogueRoot,
                   const std::filesystem::path& logDir);

    // GET of a control address path such as "/_control/requests"; the answer's body.
    std::string Control(const std::string& pathAndQuery) const;

  private:
    int m_port;
    std::filesystem::path m_caFile;
    ChildProcess m_process;
};

class UpdaterSession {
  public:
    // Starts the updater with HOME in `home`, in a resource folder of its own under `work`
    // (holding a copy of the img folder, if there is one), on `display`, writing its output
    // under `work` and the last picture before a failure into `pictures`.
    UpdaterSession(const SessionPaths& paths, const std::string& display,
                   const std::filesystem::path& home, const std::filesystem::path& work,
                   const std::filesystem::path& pictures, const StartOptions& start = {});

    // The window's title once it is shown.
    std::string WaitForWindow(std::chrono::seconds timeout);

    // As WizardWindow's, with the program's output in the error.
    void WaitForPage(int page, const std::set<int>& via, std::chrono::seconds timeout);

    void PressAccent(std::size_t index) { m_window.PressAccent(index); }
    // As WizardWindow's, with the program's output in the error.
    void AcceptBox(std::chrono::seconds timeout);
    std::optional<Image> Capture() { return m_window.Capture(); }

    // The exit status once the program has ended within `timeout`.
    std::optional<int> WaitForExit(std::chrono::seconds timeout) {
        return m_app.WaitForExit(timeout);
    }

    // Stops the program at once, wherever it is.
    void Kill() { m_app.Kill(); }

    // Everything the program wrote to standard output and standard error so far.
    std::string Output() const;

  private:
    std::filesystem::path m_work;
    WizardWindow m_window;
    ChildProcess m_app;
};
