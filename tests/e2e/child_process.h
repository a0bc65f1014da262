// A program the end-to-end tests run beside them (the X server, the update service, the
// updater itself): started without a shell, with an environment of our choosing, and ended
// when its owner goes.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
  public:
    struct Options {
        std::filesystem::path program;
        std::vector<std::string> args;
        std::vector<std::string> env;  // NAME=value, the whole environment
        std::filesystem::path workingDir = ".";
        // Standard output into a pipe that ReadLine reads, or else into this file (or
        // nowhere when empty); standard error into its file (or nowhere).
        bool pipeStdout = false;
        std::filesystem::path stdoutFile;
        std::filesystem::path stderrFile;
    };

    explicit ChildProcess(const Options& options);
    ~ChildProcess();  // Terminate()
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of a piped standard output, without its line feed; nothing when the
    // program closed it or `timeout` passed first.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

    // Its exit status (128 + signal when a signal ended it) once it has ended within
    // `timeout`; nothing while it still runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

    // SIGTERM, then SIGKILL when it has not ended a few seconds later; waits for it.
    void Terminate();

    // SIGKILL at once, as a crash or a power cut would stop it; waits for it.
    void Kill();

  private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    std::string m_pending;
    std::optional<int> m_status;
};

// The environment variable `name` of this process as NAME=value, when it is set.
std::optional<std::string> InheritedVariable(const std::string& name);
