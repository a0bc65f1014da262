#include "held_retry.h"

#include <algorithm>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kFirstWait{25};
constexpr std::chrono::milliseconds kLongestWait{500};
constexpr std::chrono::milliseconds kHeldFor{2000};

}  // namespace

AttemptOutcome RetryWhileHeld(const std::function<AttemptOutcome()>& attempt,
                              const RetrySleep& sleep) {
    std::chrono::milliseconds waited{0};
    std::chrono::milliseconds wait = kFirstWait;
    for (;;) {
        const AttemptOutcome outcome = attempt();
        if (outcome != AttemptOutcome::Held || waited >= kHeldFor) {
            return outcome;
        }
        sleep(wait);
        waited += wait;
        wait = std::min(wait * 2, kLongestWait);
    }
}

AttemptOutcome RetryWhileHeld(const std::function<AttemptOutcome()>& attempt) {
    return RetryWhileHeld(attempt,
                          [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); });
}
