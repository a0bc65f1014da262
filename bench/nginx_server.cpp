/*
 * Runs a private nginx on a loopback port and hands out its HTTPS address. The constructor picks a
 * free port and calls TryStart, which writes a configuration into the work folder, launches nginx
 * and polls the port until a connection succeeds. A port lost to another program leads to a new
 * attempt with a new port, while other failures leave as exceptions. The process and port are
 * stored only once the port answers, so base() has a usable address after construction.
 */
#include "nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "temp_dir.h"
#include "test_certs.h"

namespace fs = std::filesystem;

namespace {

// Debian puts nginx in /usr/sbin, which an ordinary user's search path leaves out.
std::string NginxProgram() {
    // An unset PATH is read as an empty one, so the search finds nothing and the fixed path below
    // is returned. That path is not checked here.
    const char* path = std::getenv("PATH");
    std::istringstream entries(path ? path : "");
    for (std::string dir; std::getline(entries, dir, ':');) {
        if (!dir.empty() && access((dir + "/nginx").c_str(), X_OK) == 0) {
            return dir + "/nginx";
        }
    }
    return "/usr/sbin/nginx";
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port the kernel has just handed out for a listener of ours, now closed again.
int UnusedPort() {
    // Binding to port 0 lets the kernel choose; getsockname then reads the choice back into the
    // same address, in network byte order.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (s >= 0) {
            close(s);
        }
        throw std::runtime_error("cannot find a free loopback port");
    }
    close(s);
    return ntohs(address.sin_port);
}

// A completed TCP connection is enough; no TLS handshake is made, so certificate trouble does not
// show here.
bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    const bool connected =
        s >= 0 && connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (s >= 0) {
        close(s);
    }
    return connected;
}

// Without the quotes, a space or semicolon in a path would end the argument in nginx's
// configuration.
std::string Quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

}  // namespace

NginxServer::NginxServer(const fs::path& root, const fs::path& work) {
    // Another program may take the port between our look and nginx's listen; then another.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (TryStart(root, work, UnusedPort())) {
            return;
        }
    }
    throw std::runtime_error("nginx found no free port");
}

bool NginxServer::TryStart(const fs::path& root, const fs::path& work, int port) {
    const fs::path temp = work / "temp";
    fs::create_directories(temp);
    std::ostringstream config;
    // One process, in the foreground, that ends on SIGTERM; every file it writes is in `work`.
    config << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
           << "pid " << Quoted(work / "nginx.pid") << ";\n"
           << "error_log " << Quoted(work / "error.log") << ";\n"
           << "events { worker_connections 16; }\n"
           << "http {\n"
           << "    access_log off;\n"
           << "    sendfile on;\n    tcp_nopush on;\n"
           << "    default_type application/octet-stream;\n";
    // Left unset, these would fall back to locations built into nginx, which an ordinary user
    // often cannot write.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        config << "    " << kind << "_temp_path " << Quoted(temp) << ";\n";
    }
    config << "    server {\n"
           << "        listen 127.0.0.1:" << port << " ssl;\n"
           << "        ssl_protocols TLSv1.2 TLSv1.3;\n"
           << "        ssl_certificate " << Quoted(TestCertificate("server.pem")) << ";\n"
           << "        ssl_certificate_key " << Quoted(TestCertificate("server.key")) << ";\n"
           << "        root " << Quoted(root) << ";\n"
           << "    }\n}\n";
    WriteFile(work / "nginx.conf", config.str());
    // nginx appends to its log, and attempts share one folder: an old "Address already in use"
    // would make a different failure look like another lost port. Removing a log that does not
    // exist is no error.
    fs::remove(work / "error.log");

    // The log is also named with -e because nginx may report errors before it has read the
    // configuration.
    auto process = std::make_unique<ChildProcess>(std::vector<std::string>{
        NginxProgram(), "-p", work.string(), "-c", (work / "nginx.conf").string(), "-e",
        (work / "error.log").string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Accepts(port)) {
        ChildEnd end;
        if (process->Ended(end)) {
            // A log that cannot be read leaves this empty, so the end counts as a real failure and
            // is not retried.
            std::string log;
            try {
                log = ReadFile(work / "error.log");
            } catch (const std::exception&) {
            }
            if (log.find("Address already in use") != std::string::npos) {
                return false;
            }
            throw std::runtime_error("nginx ended at its start: " + log);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("nginx did not listen within 30 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_process = std::move(process);
    m_port = port;
    return true;
}

std::string NginxServer::base() const {
    return "https://localhost:" + std::to_string(m_port);
}
