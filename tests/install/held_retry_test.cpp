// How long a file call waits out someone else's hold, with the waits seen instead of waited.
#include "held_retry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <vector>

using namespace std::chrono_literals;

// Only Held leads to another attempt; Done and Refused end the loop at once. When the waits are
// used up, Held itself is the result.
TEST(RetryWhileHeld, WaitsAboutTwoSecondsForAHoldWithGrowingWaitsAndNeverForARefusal) {
    using O = AttemptOutcome;
    const struct {
        const char* what;
        std::vector<O> outcomes;  // the attempts' outcomes; the last repeats
        O result;
        std::size_t attempts;
    } cases[] = {
        {"done at once", {O::Done}, O::Done, 1},
        {"refused at once", {O::Refused}, O::Refused, 1},
        {"held twice, then done", {O::Held, O::Held, O::Done}, O::Done, 3},
        {"held, then refused", {O::Held, O::Refused}, O::Refused, 2},
        {"held for good", {O::Held}, O::Held, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::chrono::milliseconds> waits;
        std::size_t attempts = 0;
        // The index stops at the last outcome while attempts goes on counting. "held twice, then
        // done" reads outcomes 0, 1 and 2: three attempts with two waits between them.
        const O result =
            RetryWhileHeld([&] { return c.outcomes[std::min(attempts++, c.outcomes.size() - 1)]; },
                           [&](std::chrono::milliseconds d) { waits.push_back(d); });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(waits.size() + 1, attempts) << c.what << ": a wait between each two attempts";
        // 0 leaves the number of attempts open, so the steps of a lasting hold may change as long
        // as the total below still fits.
        if (c.attempts != 0) {
            EXPECT_EQ(attempts, c.attempts) << c.what;
        }
        // Equal neighbours pass, so waits may level off at a ceiling; the check of the last
        // against the first demands growth overall.
        for (std::size_t i = 1; i < waits.size(); ++i) {
            EXPECT_GE(waits[i], waits[i - 1]) << c.what << ": wait " << i;
        }
        if (c.result == O::Held) {
            const auto total = std::accumulate(waits.begin(), waits.end(), 0ms);
            EXPECT_GE(total, 1900ms) << c.what;
            EXPECT_LE(total, 2500ms) << c.what;
            EXPECT_LE(waits.front(), 50ms) << c.what << ": a brief hold costs little";
            EXPECT_GT(waits.back(), waits.front()) << c.what;
        }
    }
}
