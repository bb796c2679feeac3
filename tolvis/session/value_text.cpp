#include "tolvis/session/value_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/format/display_format.h"
#include "platform/format/text.h"
#include "protocol/wire.h"
#include "tolvis/session/device_session.h"

namespace tolvis::session {

namespace {

using platform::format::trimmed;

bool same_text(std::string_view a, std::string_view b) {
  a = trimmed(a);
  b = trimmed(b);
  return platform::format::same_ignoring_case(a, b);
}

std::string number_text(double number) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.9g", number);
  return buffer;
}

template <class Number>
std::optional<Number> parsed(std::string_view text) {
  text = trimmed(text);
  Number number{};
  int base = 10;
  if constexpr (std::is_integral_v<Number>) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      text.remove_prefix(2);
      base = 16;
    }
  }
  const char* first = text.data();
  const char* last = first + text.size();
  std::from_chars_result result;
  if constexpr (std::is_integral_v<Number>)
    result = std::from_chars(first, last, number, base);
  else
    result = std::from_chars(first, last, number);
  if (text.empty() || result.ec != std::errc() || result.ptr != last) return std::nullopt;
  return number;
}

// Unsigned values that do not fit the 32-bit integer travel as doubles,
// which hold every value of a 4-byte field exactly.
host::Value integer_value(std::int64_t number) {
  if (number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max())
    return host::Value(static_cast<std::int32_t>(number));
  return host::Value(static_cast<double>(number));
}

void check_limits(const std::string& variable, host::IDDTypeSpec& type_desc, double number) {
  if (const auto minimum = type_desc.MinValues())
    for (std::int32_t i = 0; i < minimum->Count(); ++i)
      if (const auto limit = minimum->ValueAt(i); limit.is_numeric() && number < limit.to_number())
        throw SessionError(variable + ": " + number_text(number) + " is below the minimum " +
                           number_text(limit.to_number()));
  if (const auto maximum = type_desc.MaxValues())
    for (std::int32_t i = 0; i < maximum->Count(); ++i)
      if (const auto limit = maximum->ValueAt(i); limit.is_numeric() && number > limit.to_number())
        throw SessionError(variable + ": " + number_text(number) + " is above the maximum " +
                           number_text(limit.to_number()));
}

host::Value parse_float(const std::string& variable, host::IDDTypeSpec& type_desc, std::string_view text) {
  const auto number = parsed<double>(text);
  if (!number || !std::isfinite(*number))
    throw SessionError(variable + ": \"" + std::string(text) + "\" is not a number");
  if (std::fabs(*number) > std::numeric_limits<float>::max())
    throw SessionError(variable + ": " + std::string(trimmed(text)) + " is beyond the range of a 4-byte float");
  check_limits(variable, type_desc, *number);
  return host::Value(static_cast<float>(*number));
}

host::Value parse_integer(const std::string& variable, host::IDDTypeSpec& type_desc, std::string_view text) {
  const std::int16_t size = std::clamp<std::int16_t>(type_desc.Size(), 1, 4);
  const bool is_signed = type_desc.TypeCode() == host::type_integer;
  const auto number = parsed<std::int64_t>(text);
  if (!number) throw SessionError(variable + ": \"" + std::string(text) + "\" is not a whole number");
  const unsigned bits = 8u * static_cast<unsigned>(size);
  const std::int64_t low = is_signed ? -(std::int64_t{1} << (bits - 1)) : 0;
  const std::int64_t high = is_signed ? (std::int64_t{1} << (bits - 1)) - 1 : (std::int64_t{1} << bits) - 1;
  if (*number < low || *number > high)
    throw SessionError(variable + ": " + std::to_string(*number) + " is out of the range " + std::to_string(low) +
                       " to " + std::to_string(high) + " of its " + std::to_string(size) + "-byte field");
  check_limits(variable, type_desc, static_cast<double>(*number));
  return integer_value(*number);
}

std::string entry_list(host::IDDTypeSpec& type_desc) {
  constexpr std::int32_t shown = 20;
  std::string list;
  const std::int32_t count = type_desc.EnumValueCount();
  for (std::int32_t i = 0; i < count && i < shown; ++i) {
    const auto entry = type_desc.EnumValueAt(i);
    if (!list.empty()) list += ", ";
    const std::string text(trimmed(localize(entry->Description(), Language::en)));
    list += text.empty() ? std::to_string(entry->Value()) : text + " (" + std::to_string(entry->Value()) + ")";
  }
  if (count > shown) list += ", ... (" + std::to_string(count) + " in all)";
  return list;
}

host::Value parse_enumerated(const std::string& variable, host::IDDTypeSpec& type_desc, std::string_view text) {
  const std::int32_t count = type_desc.EnumValueCount();
  if (const auto number = parsed<std::int64_t>(text)) {
    for (std::int32_t i = 0; i < count; ++i)
      if (type_desc.EnumValueAt(i)->Value() == *number) return host::Value(static_cast<std::int32_t>(*number));
    throw SessionError(variable + ": " + std::to_string(*number) +
                       " is not in its enumeration: " + entry_list(type_desc));
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const auto entry = type_desc.EnumValueAt(i);
    const std::string description = entry->Description();
    if (trimmed(description).empty()) continue;
    bool found = same_text(description, text);
    for (const auto& row : languages) found = found || same_text(localize(description, row.language), text);
    if (found) return host::Value(entry->Value());
  }
  throw SessionError(variable + ": \"" + std::string(text) + "\" is not in its enumeration: " + entry_list(type_desc));
}

host::Value parse_bits(const std::string& variable, host::IDDTypeSpec& type_desc, std::string_view text) {
  const auto number = parsed<std::int64_t>(text);
  const std::int16_t size = std::clamp<std::int16_t>(type_desc.Size(), 1, 4);
  if (!number || *number < 0 || *number >= (std::int64_t{1} << (8 * size)))
    throw SessionError(variable + ": \"" + std::string(text) + "\" is not a bit pattern of " + std::to_string(size) +
                       " byte(s)");
  std::int64_t defined = 0;
  for (std::int32_t i = 0; i < type_desc.BitEnumValueCount(); ++i) defined |= type_desc.BitEnumValueAt(i)->Value();
  if (defined != 0 && (*number & ~defined) != 0)
    throw SessionError(variable + ": " + std::string(trimmed(text)) + " sets bits that the variable does not define");
  return integer_value(*number);
}

host::Value parse_index(const std::string& variable, host::IDDTypeSpec& type_desc, std::string_view text) {
  const auto number = parsed<std::int64_t>(text);
  if (!number) throw SessionError(variable + ": \"" + std::string(text) + "\" is not a whole number");
  const auto allowed = type_desc.IndexValues();
  if (!allowed) return parse_integer(variable, type_desc, text);
  std::string list;
  for (std::int32_t i = 0; i < allowed->Count(); ++i) {
    const auto index = allowed->Item(i);
    if (index.is_integer() && index.to_integer() == *number) return host::Value(static_cast<std::int32_t>(*number));
    list += (list.empty() ? "" : ", ") + std::to_string(index.to_integer());
  }
  throw SessionError(variable + ": " + std::to_string(*number) + " selects no element (allowed: " + list + ")");
}

host::Value parse_packed(const std::string& variable, host::IDDTypeSpec& type_desc, std::string_view text) {
  std::string upper(text);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  try {
    protocol::Bytes scratch;
    protocol::put_packed_ascii(scratch, upper, static_cast<std::size_t>(type_desc.Size()));
  } catch (const protocol::EncodingError& e) {
    throw SessionError(variable + ": " + e.what());
  }
  return host::Value(upper);
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

host::Value parse_date_text(const std::string& variable, std::string_view text) {
  protocol::Date date;
  try {
    date = protocol::parse_date(trimmed(text));
  } catch (const protocol::EncodingError& e) {
    throw SessionError(variable + ": " + e.what());
  }
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int last = days[date.month - 1] + (date.month == 2 && is_leap(date.year) ? 1 : 0);
  if (date.day > last) throw SessionError(variable + ": " + std::string(trimmed(text)) + " is no day of the calendar");
  return host::Value(protocol::format_date(date));
}

std::string format_number(const host::Value& value, const std::string& display_format) {
  using platform::format::DisplayFormat;
  const auto format = platform::format::parse_display_format(display_format.empty() ? "G" : display_format)
                          .value_or(DisplayFormat{"", 'G'});
  const bool whole = value.is_integer() ||
                     (value.type() == host::ValueType::float64 && std::trunc(value.as_double()) == value.as_double() &&
                      std::fabs(value.as_double()) < 9.0e15);
  // The placeholder format of every arithmetic variable: whole numbers as
  // such, not in exponent form.
  if (whole && format.modifiers.empty() && (format.conversion == 'G' || format.conversion == 'g'))
    return platform::format::format_number(value.to_number(), DisplayFormat{".0", 'f'});
  return std::string(trimmed(platform::format::format_number(value.to_number(), format)));
}

std::string format_bits(const host::Value& value, host::IDDTypeSpec& type_desc, Language language) {
  const auto bits = static_cast<std::int64_t>(value.to_number());
  char hex[24];
  std::snprintf(hex, sizeof hex, "0x%02llX", static_cast<unsigned long long>(bits));
  std::string described;
  std::int64_t named = 0;
  for (std::int32_t i = 0; i < type_desc.BitEnumValueCount(); ++i) {
    const auto entry = type_desc.BitEnumValueAt(i);
    if ((bits & entry->Value()) == 0) continue;
    named |= entry->Value();
    const std::string text(trimmed(localize(entry->Description(), language)));
    if (!text.empty()) described += (described.empty() ? "" : ", ") + text;
  }
  if (described.empty()) return hex;
  return std::string(hex) + " (" + described + ")";
}

}  // namespace

std::string enum_text(host::IDDTypeSpec& type_desc, std::int32_t value, Language language) {
  for (std::int32_t i = 0; i < type_desc.EnumValueCount(); ++i) {
    const auto entry = type_desc.EnumValueAt(i);
    if (entry->Value() == value) return std::string(trimmed(localize(entry->Description(), language)));
  }
  return {};
}

host::Value parse_value(const std::string& variable, host::IDDTypeSpec& type_desc, std::string_view text) {
  switch (type_desc.TypeCode()) {
    case host::type_float:
    case host::type_double: return parse_float(variable, type_desc, text);
    case host::type_integer:
    case host::type_unsigned: return parse_integer(variable, type_desc, text);
    case host::type_enumerated: return parse_enumerated(variable, type_desc, text);
    case host::type_bit_enumerated: return parse_bits(variable, type_desc, text);
    case host::type_index: return parse_index(variable, type_desc, text);
    case host::type_packed_ascii: return parse_packed(variable, type_desc, text);
    case host::type_date: return parse_date_text(variable, text);
    default:
      throw SessionError(variable + ": values of type code " + std::to_string(type_desc.TypeCode()) +
                         " cannot be entered");
  }
}

std::string format_value(const host::Value& value, host::IDDTypeSpec& type_desc, Language language) {
  if (value.is_empty()) return {};
  if (value.type() == host::ValueType::text) return value.as_text();
  if (!value.is_numeric()) return value.describe();
  switch (type_desc.TypeCode()) {
    case host::type_enumerated: {
      const auto number = static_cast<std::int64_t>(value.to_number());
      std::string text = number == value.to_number() ? enum_text(type_desc, static_cast<std::int32_t>(number), language)
                                                     : std::string();
      return text.empty() ? format_number(value, "d") : text;
    }
    case host::type_bit_enumerated: return format_bits(value, type_desc, language);
    case host::type_index: return format_number(value, "d");
    default: return format_number(value, type_desc.DisplayFormat());
  }
}

}  // namespace tolvis::session
