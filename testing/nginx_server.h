// Debian's nginx on loopback with the test certificates, for the download benchmark and for the
// roads that serve a published tree: started in the foreground with a configuration, logs and
// temporary files of its own in a folder of its own, and stopped when the object goes; and
// `nginx -t` on a configuration made the same way.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

// What `nginx -t` says of `http`, the inside of an http block, in the configuration a server
// would run with, its files in the empty folder `work`: the empty text when the test passes.
std::string NginxConfigFault(const std::string& http, const std::filesystem::path& work);

class NginxServer {
  public:
    // Serves `root` on a port that was free when it started; `work` is an empty folder for
    // nginx's own files. Throws when nginx cannot be started or does not answer.
    NginxServer(const std::filesystem::path& root, const std::filesystem::path& work);

    // Runs `serverBlock`, a whole server { } block that listens on loopback `port` (with what
    // it needs beside it in the http block), and logs every request it answers into
    // accessLog() as "METHOD URI-WITH-QUERY STATUS".
    NginxServer(const std::string& serverBlock, int port, const std::filesystem::path& work);

    // The same with the block that `serverBlock` gives for a port that is free when it starts.
    NginxServer(const std::function<std::string(int port)>& serverBlock,
                const std::filesystem::path& work);

    // SIGTERM, which nginx answers by closing at once, and a wait for its end.
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // "https://localhost:PORT".
    std::string base() const;
    std::filesystem::path accessLog() const { return m_work / "access.log"; }

  private:
    // The http block's lines that log every request.
    std::string Logged(const std::string& serverBlock) const;
    // False when the port was taken before nginx could listen on it.
    bool TryStart(const std::string& http, int port);

    std::filesystem::path m_work;
    pid_t m_pid = -1;
    int m_port = 0;
};
