#include "tolvis/values/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/format/display_format.h"
#include "platform/format/text.h"

namespace tolvis::values {

namespace {

std::string with_mark(std::string text, DecimalMark mark) {
  if (mark == DecimalMark::comma) std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

template <class Float>
std::string shortest(Float number) {
  if (std::isnan(number)) return "nan";
  if (std::isinf(number)) return number < 0 ? "-inf" : "inf";
  char buffer[40];
  // Whole numbers a double holds exactly (wide integer fields travel as
  // doubles) keep their digits: "300000000000000000", not "3e+17", which no
  // integer field would take back.
  const bool whole = std::trunc(number) == number && std::fabs(number) <= Float(1ull << 53);
  const auto [end, error] = whole ? std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed)
                                  : std::to_chars(buffer, buffer + sizeof buffer, number);
  if (error != std::errc()) return {};  // cannot happen: 40 characters hold every float and double
  return std::string(buffer, end);
}

}  // namespace

DecimalMark decimal_mark_of(std::string_view language_code) {
  return language_code == "de" || language_code == "fr" ? DecimalMark::comma : DecimalMark::point;
}

std::string text_for_people(const host::Value& value, std::string_view display_format, DecimalMark mark) {
  using platform::format::DisplayFormat;
  if (value.is_empty()) return {};
  if (value.type() == host::ValueType::text) return value.as_text();
  if (!value.is_numeric()) return value.describe();
  const auto format = platform::format::parse_display_format(display_format.empty() ? "G" : display_format)
                          .value_or(DisplayFormat{"", 'G'});
  const bool whole = value.is_integer() ||
                     (value.type() == host::ValueType::float64 && std::trunc(value.as_double()) == value.as_double() &&
                      std::fabs(value.as_double()) < 9.0e15);
  // The placeholder format of every arithmetic variable: whole numbers as
  // such, not in exponent form.
  if (whole && format.modifiers.empty() && (format.conversion == 'G' || format.conversion == 'g'))
    return platform::format::format_number(value.to_number(), DisplayFormat{".0", 'f'});
  return with_mark(std::string(platform::format::trimmed(platform::format::format_number(value.to_number(), format))),
                   mark);
}

std::string text_for_machines(const host::Value& value) {
  switch (value.type()) {
    case host::ValueType::empty: return {};
    case host::ValueType::float32: return shortest(value.as_float());
    case host::ValueType::float64: return shortest(value.as_double());
    case host::ValueType::text: return value.as_text();
    default:
      if (value.is_integer()) return std::to_string(value.to_integer());
      return value.describe();
  }
}

}  // namespace tolvis::values
