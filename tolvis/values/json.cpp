#include "tolvis/values/json.h"

#include <charconv>
#include <cmath>

namespace tolvis::values {

namespace {

// JSON numbers are doubles: the float's shortest decimal, read as a double,
// is the double that nlohmann::json writes back as that same decimal.
double float_as_written(float number) {
  char buffer[40];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
  double read = number;
  if (error == std::errc()) std::from_chars(buffer, end, read);
  return read;
}

}  // namespace

nlohmann::ordered_json value_json(const host::Value& value) {
  switch (value.type()) {
    case host::ValueType::empty: return nullptr;
    case host::ValueType::float32:
      if (!std::isfinite(value.as_float())) return nullptr;
      return float_as_written(value.as_float());
    case host::ValueType::float64:
      if (!std::isfinite(value.as_double())) return nullptr;
      return value.as_double();
    case host::ValueType::text: return value.as_text();
    default:
      if (value.is_integer()) return value.to_integer();
      return value.describe();
  }
}

}  // namespace tolvis::values
