/*
 * Versions are compared for equality only, so an older or empty newest version also counts as a
 * difference.
 */
#include "update_decision.h"

int NextPageAfterCheck(const UpdateState& state) {
    if (state.current_UpdateToolVersion != state.UpdateToolVersion ||
        state.current_nV420PackageVersion != state.nV420PackageVersion) {
        return 3;
    }
    if (state.current_CP210x_VCP_DriverVersion != state.CP210x_VCP_DriverVersion) {
        return 4;
    }
    return 5;
}
