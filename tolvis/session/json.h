// The host's machine-readable output is JSON through nlohmann::json; objects
// keep the order in which their keys were set, so the output reads like the
// model.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace tolvis::session {

using Json = nlohmann::ordered_json;

// A double as the host writes it: nine significant digits, enough for every
// 32-bit float the device carries, and no binary noise beyond them (0.1f
// shows as 0.100000001, not 0.100000001490116). Not finite: null.
Json number_json(double value);

// The document as text, indented by two blanks, with a final newline.
std::string json_text(const Json& document);

}  // namespace tolvis::session
