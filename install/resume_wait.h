// How long a download waits before it asks again for the rest of an archive whose answer
// broke off, and a wait that a window closing ends at once.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

// An answer that brought at least this much more is worth continuing at once.
inline constexpr std::uint64_t kResumeAfterGain = 1 << 20;

// The waits before the first, second... continuation of one archive within one worker; after
// the last one the worker takes the network-error route.
inline constexpr std::array<std::chrono::milliseconds, 8> kResumeWaits = {
    std::chrono::seconds(1),  std::chrono::seconds(2),  std::chrono::seconds(4),
    std::chrono::seconds(8),  std::chrono::seconds(10), std::chrono::seconds(10),
    std::chrono::seconds(10), std::chrono::seconds(10)};

// Waits `duration`, looking at `abandoned` every tenth of a second at most; false as soon as it
// says the window is gone, true after the whole wait.
bool WaitUnlessAbandoned(std::chrono::milliseconds duration,
                         const std::function<bool()>& abandoned);
