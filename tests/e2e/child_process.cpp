/*
 * Forks and executes one program with its standard descriptors redirected, then reads its output
 * and collects its exit status. The constructor opens the files and builds the argument arrays
 * before the fork, since the child may not allocate memory. ReadLine keeps bytes beyond the
 * returned line in m_pending. WaitForExit keeps the collected status in m_status, which Terminate
 * and Kill check before they send a signal.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include "time_scale.h"

namespace {

using Clock = std::chrono::steady_clock;

// The pointers borrow from `strings`, which must stay alive and unchanged until execve; the null
// at the end is the terminator execve looks for.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// A descriptor closed when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    // The descriptor held before passes to `other`, whose destructor closes it.
    Fd& operator=(Fd&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

  private:
    int m_fd;
};

Fd Open(const std::filesystem::path& file, int flags) {
    const std::string name = file.empty() ? "/dev/null" : file.string();
    const int fd = open(name.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot open " + name + ": " + std::strerror(errno));
    }
    return Fd(fd);
}

}  // namespace

ChildProcess::ChildProcess(const Options& options) {
    std::vector<std::string> argv = {options.program.string()};
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env = options.env;
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envPointers = Pointers(env);
    const std::string program = options.program.string();
    const std::string workingDir = options.workingDir.string();

    // Held in Fd objects so that a throw further down closes them: the destructor of ChildProcess
    // does not run when its constructor throws.
    Fd readEnd;
    Fd output;
    if (options.pipeStdout) {
        int fds[2];
        // Close-on-exec keeps these descriptors out of the started program, while the copies dup2
        // makes lack the flag and stay open. The parent's write end closes with `output`; left
        // open, it would keep ReadLine from ever seeing the end of the output.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        }
        readEnd = Fd(fds[0]);
        output = Fd(fds[1]);
    } else {
        output = Open(options.stdoutFile, O_WRONLY | O_CREAT | O_TRUNC);
    }
    const Fd input = Open("/dev/null", O_RDONLY);
    const Fd error = Open(options.stderrFile, O_WRONLY | O_CREAT | O_TRUNC);

    m_pid = fork();
    if (m_pid == 0) {
        // Only async-signal-safe calls from here on.
        if (dup2(input.get(), 0) < 0 || dup2(output.get(), 1) < 0 || dup2(error.get(), 2) < 0 ||
            chdir(workingDir.c_str()) != 0) {
            _exit(126);
        }
        execve(program.c_str(), argvPointers.data(), envPointers.data());
        _exit(127);
    }
    if (m_pid < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    m_stdout = readEnd.release();
}

ChildProcess::~ChildProcess() {
    Terminate();
    if (m_stdout >= 0) {
        close(m_stdout);
    }
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + Scaled(timeout);
    while (m_stdout >= 0) {
        // Looked for before the deadline is checked, so a line already buffered is returned even
        // when the timeout is zero.
        const std::size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd fd = {m_stdout, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t got = read(m_stdout, buffer, sizeof buffer);
        // A last piece of output without a line feed stays in m_pending and is not returned.
        if (got <= 0) {
            return std::nullopt;
        }
        m_pending.append(buffer, static_cast<std::size_t>(got));
    }
    return std::nullopt;
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + Scaled(timeout);
    while (!m_status) {
        int status = 0;
        const pid_t got = waitpid(m_pid, &status, WNOHANG);
        if (got == m_pid) {
            // An end by SIGKILL (9) gives 137. The status is stored because a process can be
            // collected only once; later calls return it without waiting.
            m_status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        } else if (got < 0 || Clock::now() >= deadline) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return m_status;
}

void ChildProcess::Terminate() {
    // Once the process is collected, the system may give its number to another one, which kill
    // would then hit.
    if (m_pid <= 0 || m_status) {
        return;
    }
    kill(m_pid, SIGTERM);
    if (!WaitForExit(std::chrono::seconds(5))) {
        kill(m_pid, SIGKILL);
        WaitForExit(std::chrono::seconds(5));
    }
}

void ChildProcess::Kill() {
    if (m_pid <= 0 || m_status) {
        return;
    }
    kill(m_pid, SIGKILL);
    WaitForExit(std::chrono::seconds(10));
}

std::optional<std::string> InheritedVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) {
        return std::nullopt;
    }
    return name + "=" + value;
}
