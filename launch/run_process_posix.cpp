#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "run_process.h"

extern char** environ;

namespace {

// Pairs init with destroy, so every early return in RunProcess releases the object. Copying is
// disabled because a copy would be destroyed a second time.
class SpawnFileActions {
  public:
    SpawnFileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

  private:
    posix_spawn_file_actions_t m_actions;
};

class SpawnAttributes {
  public:
    SpawnAttributes() { posix_spawnattr_init(&m_attr); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attr); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &m_attr; }

  private:
    posix_spawnattr_t m_attr;
};

// Where the program finds `heldOpen`: the first number after the standard streams.
constexpr int kHeldNumber = 3;

// Takes the error number as a parameter because the posix_spawn family returns it instead of
// setting errno.
ProcessResult StartFailure(const std::string& what, int err) {
    ProcessResult result;
    result.error = what + ": " + std::strerror(err);
    return result;
}

// The search path is read here, before the working directory changes, and only its absolute
// entries count: an empty or relative entry would otherwise find a program of that name in
// the install directory, where an archive may just have put one.
std::optional<std::string> FindOnSearchPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string entries = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= entries.size()) {
        // The last entry has no colon, so npos is cut to the string's length. With "/bin", `end`
        // is 4 and `start` becomes 5, past the size, which ends the loop.
        const std::size_t end = std::min(entries.find(':', start), entries.size());
        const std::string dir = entries.substr(start, end - start);
        if (!dir.empty() && dir.front() == '/') {
            const std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDir,
                         const std::function<void()>& started, void*, std::intptr_t heldOpen) {
    SpawnFileActions actions;
    int err =
        posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (err == 0) {
        err = posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY,
                                               0);
    }
    if (err == 0) {
        err = posix_spawn_file_actions_addchdir_np(actions.get(), workingDir.c_str());
    }
    if (err == 0 && heldOpen >= 0) {
        // A duplicate under another number, which is not closed on exec: onto the same number,
        // some systems leave the close-on-exec flag as it is. It shares the open file, and with
        // it the lock that this process holds there.
        const int held = static_cast<int>(heldOpen);
        err = posix_spawn_file_actions_adddup2(actions.get(), held,
                                               held == kHeldNumber ? kHeldNumber + 1 : kHeldNumber);
    }
    if (err != 0) {
        return StartFailure("cannot prepare " + program.u8string(), err);
    }

    // The calling thread may block signals (GUI toolkits do); the program must not inherit that.
    SpawnAttributes attr;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(attr.get(), &none);
    posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGMASK);

    std::string executable = program.u8string();
    if (!program.has_parent_path()) {
        const auto found = FindOnSearchPath(executable);
        if (!found) {
            return StartFailure("cannot start " + executable, ENOENT);
        }
        executable = *found;
    }

    std::vector<std::string> owned;
    owned.reserve(args.size() + 1);
    owned.push_back(program.u8string());
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : owned) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    err = posix_spawn(&pid, executable.c_str(), actions.get(), attr.get(), argv.data(), environ);
    if (err != 0) {
        return StartFailure("cannot start " + program.u8string(), err);
    }

    if (started) {
        started();
    }
    ProcessResult result;
    result.started = true;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.error =
                std::string("cannot wait for ") + program.u8string() + ": " + std::strerror(errno);
            return result;
        }
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}
