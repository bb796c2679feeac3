#include "text/error_report.h"

#include <cstdio>

namespace text {

std::string error_report(const SourcePosition& at, std::string_view message) {
  char position[32];
  std::snprintf(position, sizeof position, ":%4d,%3d: ", at.line, at.column);
  std::string out;
  out.reserve(at.source.size() + 12 + message.size());
  out.append(at.source).append(position).append(message);
  return out;
}

}  // namespace text
