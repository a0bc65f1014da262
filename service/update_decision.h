// Which page follows a successful check: what differs between the newest and the installed
// versions, compared as exact text.
#pragma once

#include "update_state.h"

// 3 when the update tool or the firmware package differs, else 4 when the driver differs,
// else 5.
int NextPageAfterCheck(const UpdateState& state);
