/*
 * Reads the factor once, on the first call, and keeps it; later changes to the variable have no
 * effect. Unparsable text and values below 1 give 1.
 */
#include "time_scale.h"

#include <cstdlib>
#include <string>

double TimeScale() {
    static const double scale = [] {
        const char* text = std::getenv("UPDATER_TEST_TIME_SCALE");
        if (text == nullptr) {
            return 1.0;
        }
        try {
            const double value = std::stod(text);
            return value >= 1.0 ? value : 1.0;
        } catch (const std::exception&) {
            return 1.0;
        }
    }();
    return scale;
}
