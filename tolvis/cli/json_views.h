// Machine-readable forms of `read` and `menu` (the shapes are in the README).
#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/value.h"
#include "tolvis/session/device_session.h"

namespace tolvis::cli {

// {"name", "value" (tolvis/values/json.h: 0.4f as 0.4), "text" (as shown,
// without unit, numbers with a point), "unit"} of a variable the session has
// read.
nlohmann::ordered_json read_value_json(tolvis::session::DeviceSession& session, const std::string& name);
// `value` with the device status of the reply that brought it:
// "device_status" (the byte, null when not read in this run) and
// "device_status_text" (the bits set, by name).
nlohmann::ordered_json with_device_status(nlohmann::ordered_json value, std::optional<std::uint8_t> status);

// The menu tree with live values: each variable read once (unless among
// `fresh`), a value that cannot be read marked with the reason.
nlohmann::ordered_json menu_json(tolvis::session::DeviceSession& session, std::string_view menu,
                                 const std::set<std::string>& fresh);

}  // namespace tolvis::cli
