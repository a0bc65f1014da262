// Whose signature may start the update tool: the signer's public key compared with the pins
// the build was given, so that a valid signature by anybody else's certificate is refused.
#pragma once

#include <string>

// The SHA-256 of the SubjectPublicKeyInfo of the DER certificate `certificate`, in lower-case
// hex; empty when it is no certificate.
std::string PublisherPin(const std::string& certificate);

// True when `pin` is one of `pins`, which are separated by semicolons (a CMake list), commas
// or blanks and compared without regard to case. An empty pin matches nothing.
bool IsPinnedPublisher(const std::string& pin, const std::string& pins);
