/*
 * Runs a real nginx as a child process for the tests. Each start writes a complete configuration
 * into the work folder, spawns the program and polls the port until it accepts, and only then
 * keeps the process id and port. The constructors that choose their own port try again with
 * another when theirs was taken, while the one given a port fails. The configuration check shares
 * the same writing and spawning steps but waits for nginx to end.
 */
#include "nginx_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "test_certs.h"

// POSIX leaves this declaration to the program; it hands our own environment on to nginx.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Debian puts nginx in /usr/sbin, which an ordinary user's search path leaves out.
std::string NginxProgram() {
    const char* path = std::getenv("PATH");
    // An unset PATH reads as an empty one, which leads to the fixed path at the end.
    std::istringstream entries(path ? path : "");
    for (std::string dir; std::getline(entries, dir, ':');) {
        if (!dir.empty() && access((dir + "/nginx").c_str(), X_OK) == 0) {
            return dir + "/nginx";
        }
    }
    // Returned without a look; if nothing is there, StartNginx reports that it cannot start it.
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
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    // Binding to port 0 makes the kernel choose, and getsockname tells which. Nothing holds the
    // port after the close, so callers must be ready to find it taken.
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

// Goes no further than the TCP connection, so it needs neither a certificate nor any knowledge of
// what the server block serves.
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

// The quotes keep a path with spaces in it a single argument of its nginx directive.
std::string Quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

// A file that cannot be opened gives an empty string, not an error.
std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    // Flushing pushes the buffered text out, so a full disk shows here; a file that could not be
    // opened fails the same test.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

// The whole configuration around `http`: one process, in the foreground, that ends on SIGTERM;
// every file it writes is in `work`.
fs::path WriteConfig(const fs::path& work, const std::string& http) {
    const fs::path temp = work / "temp";
    // Makes `work` as well when it is missing, before the files below are written into it.
    fs::create_directories(temp);
    std::ostringstream config;
    // Without these two, nginx would move to the background or split into master and worker, and
    // the process id from the spawn would not be that of the server.
    config << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
           << "pid " << Quoted(work / "nginx.pid") << ";\n"
           << "error_log " << Quoted(work / "error.log") << ";\n"
           << "events { worker_connections 256; }\n"
           << "http {\n"
           << "    sendfile on;\n    tcp_nopush on;\n"
           << "    default_type application/octet-stream;\n";
    // nginx's built-in places for these may be closed to an ordinary user.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        config << "    " << kind << "_temp_path " << Quoted(temp) << ";\n";
    }
    config << http << "}\n";
    WriteText(work / "nginx.conf", config.str());
    // TryStart searches this log for a port clash, so a message left by an earlier attempt would
    // be taken for a new one. Removing a file that does not exist is no error.
    fs::remove(work / "error.log");
    return work / "nginx.conf";
}

// nginx with `extra` after the prefix, configuration and error log options, its standard
// error into `stderrFile` when one is given.
pid_t StartNginx(const fs::path& work, const std::vector<std::string>& extra,
                 const fs::path& stderrFile = {}) {
    std::vector<std::string> args = {NginxProgram(),
                                     "-p",
                                     work.string(),
                                     "-c",
                                     (work / "nginx.conf").string(),
                                     "-e",
                                     (work / "error.log").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    // The pointers lead into the strings of `args`, so they are taken only after its last
    // insertion, which could have moved them.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    // posix_spawn finds the end of the arguments by this null.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stderrFile.empty()) {
        // Opened as descriptor 2 in the child only; our own standard error stays as it is.
        posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = -1;
    // posix_spawn returns the error number itself, and takes argv[0] as a path without searching
    // PATH.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + args[0]);
    }
    return pid;
}

}  // namespace

std::string NginxConfigFault(const std::string& http, const fs::path& work) {
    // Overwrites nginx.conf and removes error.log in `work`, the same names a server started there
    // uses.
    WriteConfig(work, http);
    const pid_t pid = StartNginx(work, {"-t"}, work / "test.out");
    int status = 0;
    waitpid(pid, &status, 0);
    // An nginx ended by a signal has no exit status and counts as a failure too.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {};
    }
    const std::string said = Slurp(work / "test.out");
    // An empty result means the configuration is good, so a silent failure needs words of its own.
    return said.empty() ? "nginx -t failed and said nothing" : said;
}

NginxServer::NginxServer(const fs::path& root, const fs::path& work) : m_work(work) {
    // Another program may take the port between our look and nginx's listen; then another.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int port = UnusedPort();
        std::ostringstream http;
        http << "    access_log off;\n"
             << "    server {\n"
             << "        listen 127.0.0.1:" << port << " ssl;\n"
             << "        ssl_protocols TLSv1.2 TLSv1.3;\n"
             << "        ssl_certificate " << Quoted(TestCertificate("server.pem")) << ";\n"
             << "        ssl_certificate_key " << Quoted(TestCertificate("server.key")) << ";\n"
             << "        root " << Quoted(root) << ";\n"
             << "    }\n";
        // False means only that the port was taken; other failures leave the loop as exceptions.
        if (TryStart(http.str(), port)) {
            return;
        }
    }
    throw std::runtime_error("nginx found no free port");
}

std::string NginxServer::Logged(const std::string& serverBlock) const {
    // Yields lines such as "GET /a.txt 200". Both directives stand at the http level, ahead of the
    // server block, which inherits them unless it sets its own access log.
    return "    log_format paths '$request_method $request_uri $status';\n"
           "    access_log " +
           Quoted(accessLog()) + " paths;\n" + serverBlock;
}

NginxServer::NginxServer(const std::function<std::string(int port)>& serverBlock,
                         const fs::path& work)
    : m_work(work) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int port = UnusedPort();
        // The block is asked for anew on each attempt, because its text depends on the port.
        if (TryStart(Logged(serverBlock(port)), port)) {
            return;
        }
    }
    throw std::runtime_error("nginx found no free port");
}

NginxServer::NginxServer(const std::string& serverBlock, int port, const fs::path& work)
    : m_work(work) {
    // The caller fixed the port, so there is no other to try.
    if (!TryStart(Logged(serverBlock), port)) {
        throw std::runtime_error("nginx cannot listen on port " + std::to_string(port) +
                                 ": it is taken");
    }
}

NginxServer::~NginxServer() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        // Waiting reaps the child, and means that nginx has gone and released its port when the
        // destructor returns.
        waitpid(m_pid, &status, 0);
    }
}

// Returns true once the port accepts and false when nginx ended because the port was in use;
// anything else throws. On the false and throwing paths after the spawn the child has already been
// reaped, so m_pid is left alone.
bool NginxServer::TryStart(const std::string& http, int port) {
    WriteConfig(m_work, http);
    const pid_t pid = StartNginx(m_work, {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Accepts(port)) {
        int status = 0;
        // With WNOHANG the answer is 0 while nginx runs and its process id once it has ended.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            const std::string log = Slurp(m_work / "error.log");
            if (log.find("Address already in use") != std::string::npos) {
                return false;
            }
            throw std::runtime_error("nginx ended at its start: " + log);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // SIGKILL cannot be held off, so the blocking wait that follows will return.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            throw std::runtime_error("nginx did not listen within 30 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Kept only now that nginx is listening, as the destructor signals whatever process this
    // names.
    m_pid = pid;
    m_port = port;
    return true;
}

std::string NginxServer::base() const {
    return "https://localhost:" + std::to_string(m_port);
}
