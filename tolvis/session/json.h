// The host's machine-readable output is JSON through nlohmann::json; objects
// keep the order in which their keys were set, so the output reads like the
// model.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace tolvis::session {

using Json = nlohmann::ordered_json;

// A number as the host writes it, by tolvis/values/json.h: a 4-byte float as
// the shortest decimal that reads back as the same float (0.1f: 0.1), a
// double as the shortest that reads back as itself; a whole double as an
// integer (2, not 2.0). Not finite: null.
Json number_json(float value);
Json number_json(double value);

// The document as text, indented by two blanks, with a final newline.
std::string json_text(const Json& document);

}  // namespace tolvis::session
