// The time stamp of a program's signature on Windows: an RFC 3161 token among the signer's
// unsigned attributes, which lets a signature made while its certificate was valid outlast the
// certificate.
#pragma once

#include <windows.h>

#include <wincrypt.h>

#include <optional>

// The moment the time stamp on the first signer of `message` vouches for, when the token's own
// signature is valid, it stamps this very signature, and a root this machine trusts certifies
// its signer for time stamping at that moment; nothing otherwise.
std::optional<FILETIME> VerifiedTimeStamp(HCRYPTMSG message);
