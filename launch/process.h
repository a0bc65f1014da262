// Starting another program directly, without a command interpreter, and waiting for it to end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What became of a program that was asked to run.
struct ProcessResult {
    bool started = false;  // false when the program could not be started at all
    int exitStatus = -1;   // its exit status; 128 + the signal's number when a signal ended it
    std::string error;     // why it could not be started

    bool succeeded() const { return started && exitStatus == 0; }
};

// Runs `program` with `args` (each handed over as one argument, never interpreted) in
// `workingDir`, with standard input read from the null device, and waits until it ends.
// Standard output and error are inherited; on Windows, where the window has no console, they
// are left unconnected. A `program` without a directory part is looked up on the
// search path. Never throws for the program's own failures; they are in the result.
ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDir);
