// Starting another program directly, without a command interpreter, and waiting for it to end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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
// `workingDir`, and waits until it ends. `started`, when given, is called once the program is
// running, before the wait. A `program` without a directory part is looked up in the absolute
// entries of the search path, before the working directory changes. Never throws for the
// program's own failures; they are in the result.
//
// Elsewhere than on Windows, standard input is read from the null device and standard output
// goes there too, so that ours carries only our own lines; standard error is inherited for its
// diagnostics. On Windows, where the window has no console, the program inherits no handle:
// a console program gets a console of its own with its standard handles on it, and a program
// that needs administrator rights is started through the shell, which asks for them in a prompt
// owned by `promptOwner` (a window handle; null for none, and unused elsewhere).
//
// Elsewhere than on Windows, `heldOpen` (a descriptor, or -1 for none) is handed to the program
// as one of its own, so that what it holds on its open file, a lock, lasts until the program
// ends, even should this process end first. Every other descriptor of ours stays closed to it.
// On Windows nothing is handed over: no program started there writes for us (the install
// stage unpacks there in this process).
ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workingDir,
                         const std::function<void()>& started = {}, void* promptOwner = nullptr,
                         std::intptr_t heldOpen = -1);
