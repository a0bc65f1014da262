// nginx serving one folder over HTTPS on loopback with the test certificates, for the download
// benchmark: started with a configuration, logs and temporary files of its own in a folder of
// its own, on a port that was free when it started, and stopped when the object goes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "child_process.h"

class NginxServer {
  public:
    // Serves `root`; `work` is an empty folder for nginx's own files. Throws when nginx cannot
    // be started or does not answer.
    NginxServer(const std::filesystem::path& root, const std::filesystem::path& work);

    // "https://localhost:PORT".
    std::string base() const;

  private:
    // False when the port was taken before nginx could listen on it.
    bool TryStart(const std::filesystem::path& root, const std::filesystem::path& work, int port);

    std::unique_ptr<ChildProcess> m_process;
    int m_port = 0;
};
