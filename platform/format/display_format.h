// A variable's display format: a printf conversion for one number, written
// without or with its "%": "7.2f", "4d", "%G", "-6.1e", "x". Flags, field
// width, precision, any length modifier (ignored: the number's type is fixed
// here) and one of the conversions d i o u x X e E f F g G.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::format {

struct DisplayFormat {
  std::string modifiers;      // the flags, width and precision: "-6.1"
  char conversion = 'g';  // one of diouxXeEfFgG

  // d i o u x X: the number is rounded to a whole one first.
  bool is_integer() const;
};

// The format, or nothing when `text` is not a display format.
std::optional<DisplayFormat> parse_display_format(std::string_view text);

// `value` in the format. The integer conversions take the value rounded to
// the nearest whole number (o u x X: negative values as 0).
std::string format_number(double value, const DisplayFormat& format);

}  // namespace platform::format
