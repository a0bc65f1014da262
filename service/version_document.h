// The version document: cut apart by text rules rather than parsed as JSON, because the service
// writes it compactly and what the updater relies on is exactly what those rules give.
#pragma once

#include <stdexcept>
#include <string_view>

#include "update_state.h"

// The body is not valid UTF-8, or a segment holding a version key has no colon.
class MalformedVersionDocument : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes the newest versions and the download addresses that `body` names into `state`; a key
// the document lacks leaves its field alone. Throws MalformedVersionDocument, with the fields
// of the segments before the faulty one already written: apply to a copy and keep it only when
// this returns.
void ApplyVersionDocument(std::string_view body, UpdateState& state);
