/*
 * Sleeps in short slices against a fixed end time, so delays in single sleeps do not add up.
 */
#include "resume_wait.h"

#include <algorithm>
#include <thread>

bool WaitUnlessAbandoned(std::chrono::milliseconds duration,
                         const std::function<bool()>& abandoned) {
    constexpr std::chrono::milliseconds kLook{100};
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        // Asked before the time is looked at, so even a zero wait or the last slice can report
        // abandonment.
        if (abandoned()) {
            return false;
        }
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return true;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kLook));
    }
}
