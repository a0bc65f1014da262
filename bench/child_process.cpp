/*
 * Runs a program through posix_spawnp with standard input and output on /dev/null and measures its
 * wall-clock and processor time. The constructor stores the process id and start time; Wait blocks
 * and Ended polls, and both pass what wait4 reports to Reap. Reap sets m_pid to -1, which tells
 * the destructor that no child is left to stop. Signal, Wait and Ended are meant for a child not
 * yet reaped, because kill and wait4 give -1 a wider meaning than one process.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace {

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The argument array needs writable pointers, so the strings are copied; the copy must outlive
    // the spawn call.
    std::vector<std::string> owned = argv;
    std::vector<char*> args;
    for (std::string& arg : owned) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    // Taken before the spawn, so the cost of starting the program counts.
    m_started = Now();
    const int err = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number, so errno is not consulted.
    if (err != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(err));
    }
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        Wait();
    }
}

ChildEnd ChildProcess::Wait() {
    int status = 0;
    struct rusage usage {};
    // A signal handled here can interrupt the wait, which is then simply repeated.
    while (wait4(m_pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("cannot wait for a child: ") +
                                     std::strerror(errno));
        }
    }
    return Reap(status, usage);
}

bool ChildProcess::Ended(ChildEnd& end) {
    int status = 0;
    struct rusage usage {};
    // With WNOHANG, wait4 returns 0 while the child runs, and `end` stays untouched.
    if (wait4(m_pid, &status, WNOHANG, &usage) != m_pid) {
        return false;
    }
    end = Reap(status, usage);
    return true;
}

void ChildProcess::Signal(int signal) const {
    kill(m_pid, signal);
}

ChildEnd ChildProcess::Reap(int status, const struct rusage& usage) {
    m_pid = -1;
    ChildEnd end;
    end.seconds = Now() - m_started;
    end.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    // An exit with 3 gives 3; an end by SIGTERM, signal 15, gives 143.
    end.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return end;
}

ChildEnd RunTimed(const std::vector<std::string>& argv) {
    return ChildProcess(argv).Wait();
}
