#include "tolvis/session/json.h"

#include <cmath>

#include "tolvis/values/json.h"

namespace tolvis::session {

namespace {

// A whole number stays one: 2, not 2.0.
Json whole_as_integer(Json number) {
  if (number.is_number_float()) {
    const double value = number.get<double>();
    if (std::trunc(value) == value && std::fabs(value) < 9.0e15) return Json(static_cast<std::int64_t>(value));
  }
  return number;
}

}  // namespace

Json number_json(float value) { return whole_as_integer(values::value_json(host::Value(value))); }

Json number_json(double value) { return whole_as_integer(values::value_json(host::Value(value))); }

std::string json_text(const Json& document) { return document.dump(2) + '\n'; }

}  // namespace tolvis::session
