#include "tolvis/session/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tolvis::session {

Json number_json(double value) {
  if (!std::isfinite(value)) return Json();
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", value);
  // A whole number stays one: 2, not 2.0.
  if (!std::strpbrk(buffer, ".eE")) return Json(std::strtoll(buffer, nullptr, 10));
  return Json(std::strtod(buffer, nullptr));
}

std::string json_text(const Json& document) { return document.dump(2) + '\n'; }

}  // namespace tolvis::session
