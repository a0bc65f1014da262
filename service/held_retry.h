// Waiting out someone else's brief hold on an entry, as an antivirus scanner or the indexer
// takes on a file just written, before a file call gives up; a refusal is not waited for.
#pragma once

#include <chrono>
#include <functional>

enum class AttemptOutcome {
    Done,
    Held,     // someone else has the entry open for a moment: worth another try
    Refused,  // waiting cures nothing
};

using RetrySleep = std::function<void(std::chrono::milliseconds)>;

// Runs `attempt` until it is Done or Refused, or has found the entry Held for about two
// seconds, which scanners need for a large executable: the waits between attempts start at
// 25 ms and double, up to 500 ms each. Returns the last attempt's outcome.
AttemptOutcome RetryWhileHeld(const std::function<AttemptOutcome()>& attempt,
                              const RetrySleep& sleep);

// The same, waiting on this thread.
AttemptOutcome RetryWhileHeld(const std::function<AttemptOutcome()>& attempt);
