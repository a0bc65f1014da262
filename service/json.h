// The one place nlohmann-json is included. Implicit conversions are off, so that every change of
// type in the code is written out.
#pragma once

#define JSON_USE_IMPLICIT_CONVERSIONS 0
#include <nlohmann/json.hpp>

using Json = nlohmann::json;
