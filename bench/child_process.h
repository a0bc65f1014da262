// A program the benchmarks start and time: started without a shell, its standard output sent
// to the null device, and waited for with the processor time the kernel counted for it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ChildEnd {
    int exitStatus = -1;    // 128 + the signal's number when a signal ended it
    double seconds = 0;     // from the start to the end, wall clock
    double cpuSeconds = 0;  // user and system time of the program
};

class ChildProcess {
  public:
    // Starts `argv[0]` (looked up on the search path when it has no slash); throws when it
    // cannot be started.
    explicit ChildProcess(const std::vector<std::string>& argv);
    // A program still running is stopped with SIGTERM and waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits for the end.
    ChildEnd Wait();
    // True, and the end filled in, once the program has ended; never blocks.
    bool Ended(ChildEnd& end);
    void Signal(int signal) const;

  private:
    ChildEnd Reap(int status, const struct rusage& usage);

    pid_t m_pid = -1;
    double m_started = 0;
};

// Runs a program to its end.
ChildEnd RunTimed(const std::vector<std::string>& argv);
