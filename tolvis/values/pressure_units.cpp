#include "tolvis/values/pressure_units.h"

#include <string>

#include "tolvis/values/value_error.h"

namespace tolvis::values {

namespace {

double pascal_of(std::int64_t code) {
  const auto unit = pressure_unit(code);
  if (!unit) throw ValueError("unit code " + std::to_string(code) + " is no pressure unit of the device");
  return unit->pascal;
}

}  // namespace

double convert_pressure(double value, std::int64_t from, std::int64_t to) {
  const double from_pascal = pascal_of(from);
  const double to_pascal = pascal_of(to);
  if (from == to) return value;
  return value * from_pascal / to_pascal;
}

}  // namespace tolvis::values
