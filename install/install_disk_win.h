// What a failed file call on Windows means for another try: a sharing violation is someone's
// brief hold; an access refusal is final unless the entry's delete is still pending, which
// Windows also reports as a refusal until the last handle to it closes, or unless it is a
// replace onto a file that someone holds open without sharing delete.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "held_retry.h"

// True when `path` names an entry whose delete waits for handles still open on it.
bool DeletePending(const std::wstring& path);

// True when `path` is open somewhere without delete shared: a replace onto it is then refused
// until that handle closes, and an open for deleting fails with a sharing violation. Any other
// answer (it opens, or the open is refused) says the refusal is real.
bool HeldWithoutDeleteSharing(const std::wstring& path);

// How the failure `error` of a call on `entries` is treated by RetryWhileHeld; `pending` is
// asked whether an entry's delete is pending, which Wine cannot show.
AttemptOutcome FailureOutcome(
    DWORD error, const std::vector<std::wstring>& entries,
    const std::function<bool(const std::wstring&)>& pending = DeletePending);
