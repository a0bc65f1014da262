// A small stand-in program for the tests: a shell script that records each run's arguments,
// working directory and standard input in a log directory of its own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct RecordedRun {
    std::vector<std::string> args;
    std::string workingDir;
    std::string stdinTarget;  // what file descriptor 0 pointed at
};

class RecordingTool {
  public:
    // Writes the script to `script` (made executable); it exits with `exitStatus`.
    RecordingTool(const std::filesystem::path& script, const std::filesystem::path& logDir,
                  int exitStatus = 0);

    const std::filesystem::path& script() const { return m_script; }

    // Every finished run so far, in the order they finished.
    std::vector<RecordedRun> runs() const;

  private:
    std::filesystem::path m_script;
    std::filesystem::path m_logDir;
};
