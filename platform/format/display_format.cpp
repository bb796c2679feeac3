#include "platform/format/display_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform::format {

namespace {

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

template <class Number>
std::string printed(const std::string& printf_format, Number number) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, printf_format.c_str(), number);
  if (length < 0) return {};
  if (static_cast<std::size_t>(length) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(length));
  std::string wide(static_cast<std::size_t>(length) + 1, '\0');  // a wide field
  std::snprintf(wide.data(), wide.size(), printf_format.c_str(), number);
  wide.resize(static_cast<std::size_t>(length));
  return wide;
}

}  // namespace

bool DisplayFormat::is_integer() const { return std::strchr("diouxX", conversion) != nullptr; }

std::optional<DisplayFormat> parse_display_format(std::string_view text) {
  if (!text.empty() && text.front() == '%') text.remove_prefix(1);
  std::size_t i = 0;
  while (i < text.size() && std::strchr("-+ #0", text[i])) ++i;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
  }
  const std::size_t spec_end = i;
  while (i < text.size() && std::strchr("hlLqjzt", text[i])) ++i;
  if (i + 1 != text.size() || text[i] == '\0' || !std::strchr("diouxXeEfFgG", text[i])) return std::nullopt;
  return DisplayFormat{std::string(text.substr(0, spec_end)), text[i]};
}

std::string format_number(double value, const DisplayFormat& format) {
  if (format.conversion == 'd' || format.conversion == 'i')
    return printed("%" + format.modifiers + "ll" + format.conversion, std::llround(value));
  if (format.is_integer())
    return printed("%" + format.modifiers + "ll" + format.conversion,
                   static_cast<unsigned long long>(std::max(0.0, std::round(value))));
  return printed("%" + format.modifiers + format.conversion, value);
}

}  // namespace platform::format
