// A value as a JSON value, the one converter every view uses (read --json,
// menus, datasets, the model dump): integers as integers, a 4-byte float as
// the shortest decimal that reads back as the same float (0.4f is 0.4, not
// 0.4000000059604645), a double as the shortest that reads back as itself,
// texts as they are. Not finite numbers and the empty value: null.
#pragma once

#include <nlohmann/json.hpp>

#include "host/value.h"

namespace tolvis::values {

nlohmann::ordered_json value_json(const host::Value& value);

}  // namespace tolvis::values
