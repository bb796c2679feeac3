// Machine-readable forms of `read` and `menu` (the shapes are in the README).
#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include "host/value.h"
#include "tolvis/session/device_session.h"

namespace tolvis::cli {

// The host value as JSON: a number, a text, or null when empty.
nlohmann::ordered_json raw_value_json(const host::Value& value);

// {"name", "value" (raw), "text" (as shown, without unit), "unit"} of a
// variable the session has read.
nlohmann::ordered_json read_value_json(tolvis::session::DeviceSession& session, const std::string& name);

// The menu tree with live values: each variable read once (unless among
// `fresh`), a value that cannot be read marked with the reason.
nlohmann::ordered_json menu_json(tolvis::session::DeviceSession& session, std::string_view menu,
                                 const std::set<std::string>& fresh);

}  // namespace tolvis::cli
