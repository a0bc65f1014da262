/*
 * Checks which page follows the version check, from three pairs of installed and newest versions.
 * A difference in the tool or the package gives page 3, a difference in the driver alone gives
 * page 4, and three equal pairs give page 5. Versions are compared as text, so case, a leading
 * space or an older number all count as a difference.
 */
#include "update_decision.h"

#include <gtest/gtest.h>

TEST(NextPageAfterCheck, ExactTextEquality) {
    const struct {
        const char* tool[2];  // installed, newest
        const char* package[2];
        const char* driver[2];
        int page;
    } cases[] = {
        {{"3.2", "3.2"}, {"1.0", "1.0"}, {"6.0", "6.0"}, 5},
        {{"3.2", "3.2"}, {"1.0", "1.0"}, {"6.0", "6.1"}, 4},
        {{"3.2", "3.2"}, {"1.0", "1.1"}, {"6.0", "6.0"}, 3},
        {{"3.2", "3.2"}, {"1.0", "1.1"}, {"6.0", "6.1"}, 3},
        {{"3.2", "3.3"}, {"1.0", "1.0"}, {"6.0", "6.0"}, 3},
        {{"3.2", "3.1"}, {"1.0", "1.1"}, {"6.0", "6.1"}, 3},  // older counts too
        {{"v3.2", "V3.2"}, {"1.0", "1.0"}, {"6.0", "6.0"}, 3},
        {{"3.2", " 3.2"}, {"1.0", "1.0"}, {"6.0", "6.0"}, 3},
        {{"", ""}, {"", ""}, {"", ""}, 5},
        {{"", ""}, {"", ""}, {"6.0", ""}, 4},
        {{"", "3.2"}, {"", ""}, {"", ""}, 3},
    };
    for (const auto& c : cases) {
        UpdateState state;
        state.current_UpdateToolVersion = c.tool[0];
        state.UpdateToolVersion = c.tool[1];
        state.current_nV420PackageVersion = c.package[0];
        state.nV420PackageVersion = c.package[1];
        state.current_CP210x_VCP_DriverVersion = c.driver[0];
        state.CP210x_VCP_DriverVersion = c.driver[1];
        // Tool and package come before the driver: package 1.0 against 1.1 gives 3 even where the
        // driver's 6.0 against 6.1 would give 4 by itself.
        EXPECT_EQ(NextPageAfterCheck(state), c.page)
            << c.tool[0] << "/" << c.tool[1] << " " << c.package[0] << "/" << c.package[1] << " "
            << c.driver[0] << "/" << c.driver[1];
    }
}
