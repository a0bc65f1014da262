// The first and the last thing the program does to its own process, which differ by platform.
#pragma once

// Called before anything else runs in main: on Windows, libraries loaded by name come from the
// system folder only, never from the program's own folder or the current directory, where
// another account may have put one.
void PrepareProcess();

// Ends the process at once with `status`; what is still buffered for standard output is lost,
// so the caller flushes it first. Download and launcher threads may still be inside a library:
// neither destructors nor (on Windows) libraries' detach routines may run beneath them.
[[noreturn]] void EndProcess(int status);
