// Safety limits of the tests' waits, stretched on slow or busy machines: sanitizer builds and
// CI raise UPDATER_TEST_TIME_SCALE (a factor, 1 when unset) so that a limit is never what a
// test measures.
#pragma once

#include <chrono>

// The factor from UPDATER_TEST_TIME_SCALE: a number of at least 1; anything else counts as 1.
double TimeScale();

// `limit` stretched by TimeScale().
template <typename Rep, typename Period>
std::chrono::milliseconds Scaled(std::chrono::duration<Rep, Period> limit) {
    const auto ms = std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(limit);
    return std::chrono::milliseconds(static_cast<long long>(ms.count() * TimeScale()));
}
