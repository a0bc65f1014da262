/*
 * Nothing needs preparing here; the process ends through _Exit, which skips destructors and atexit
 * handlers.
 */
#include <cstdlib>

#include "process_lifetime.h"

void PrepareProcess() {}

void EndProcess(int status) {
    std::_Exit(status);
}
