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
#include "tolvis/values/parse.h"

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

// The value by the variable's type and size alone; the message names the
// variable.
host::Value typed_value(const std::string& variable, host::IDDTypeSpec& type_desc, std::string_view text,
                        values::DecimalMark mark) {
  try {
    return values::parse_value(codec::VariableType{type_desc.TypeCode(), type_desc.Size()}, text, mark);
  } catch (const values::ValueError& e) {
    throw SessionError(variable + ": " + e.what());
  }
}

// A whole number for the enumerations, or nothing when the text is none.
std::optional<std::int64_t> whole_number(host::IDDTypeSpec& type_desc, std::string_view text) {
  try {
    const auto value =
        values::parse_value(codec::VariableType{host::type_unsigned, std::max<std::int16_t>(type_desc.Size(), 4)}, text,
                            values::DecimalMark::point);
    return static_cast<std::int64_t>(value.to_number());
  } catch (const values::ValueError&) {
    return std::nullopt;
  }
}

// A limit in the value's own precision: the float 3.6f that "3.6" gives is
// not below a minimum 3.6 that the description gives as a double.
double in_precision(const host::Value& value, double limit) {
  return value.type() == host::ValueType::float32 ? static_cast<double>(static_cast<float>(limit)) : limit;
}

void check_limits(const std::string& variable, host::IDDTypeSpec& type_desc, const host::Value& value) {
  const double number = value.to_number();
  if (const auto minimum = type_desc.MinValues())
    for (std::int32_t i = 0; i < minimum->Count(); ++i)
      if (const auto limit = minimum->ValueAt(i);
          limit.is_numeric() && number < in_precision(value, limit.to_number()))
        throw SessionError(variable + ": " + values::text_for_machines(value) + " is below the minimum " +
                           number_text(limit.to_number()));
  if (const auto maximum = type_desc.MaxValues())
    for (std::int32_t i = 0; i < maximum->Count(); ++i)
      if (const auto limit = maximum->ValueAt(i);
          limit.is_numeric() && number > in_precision(value, limit.to_number()))
        throw SessionError(variable + ": " + values::text_for_machines(value) + " is above the maximum " +
                           number_text(limit.to_number()));
}

host::Value parse_number(const std::string& variable, host::IDDTypeSpec& type_desc, std::string_view text,
                         values::DecimalMark mark) {
  const host::Value value = typed_value(variable, type_desc, text, mark);
  check_limits(variable, type_desc, value);
  return value;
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
  if (const auto number = whole_number(type_desc, text)) {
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
  const host::Value value = typed_value(variable, type_desc, text, values::DecimalMark::point);
  const auto number = static_cast<std::int64_t>(value.to_number());
  std::int64_t defined = 0;
  for (std::int32_t i = 0; i < type_desc.BitEnumValueCount(); ++i) defined |= type_desc.BitEnumValueAt(i)->Value();
  if (defined != 0 && (number & ~defined) != 0)
    throw SessionError(variable + ": " + std::string(trimmed(text)) + " sets bits that the variable does not define");
  return value;
}

host::Value parse_index(const std::string& variable, host::IDDTypeSpec& type_desc, std::string_view text) {
  const auto allowed = type_desc.IndexValues();
  if (!allowed) return parse_number(variable, type_desc, text, values::DecimalMark::point);
  const auto number = static_cast<std::int64_t>(typed_value(variable, type_desc, text, values::DecimalMark::point).to_number());
  std::string list;
  for (std::int32_t i = 0; i < allowed->Count(); ++i) {
    const auto index = allowed->Item(i);
    if (index.is_integer() && index.to_integer() == number) return host::Value(static_cast<std::int32_t>(number));
    list += (list.empty() ? "" : ", ") + std::to_string(index.to_integer());
  }
  throw SessionError(variable + ": " + std::to_string(number) + " selects no element (allowed: " + list + ")");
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

values::DecimalMark decimal_mark(Language language) {
  switch (language) {
    case Language::de: return values::decimal_mark_of("de");
    case Language::fr: return values::decimal_mark_of("fr");
    case Language::en: return values::decimal_mark_of("en");
    case Language::ja: return values::decimal_mark_of("ja");
  }
  return values::DecimalMark::point;
}

host::Value parse_value(const std::string& variable, host::IDDTypeSpec& type_desc, std::string_view text,
                        values::DecimalMark mark) {
  switch (type_desc.TypeCode()) {
    case host::type_float:
    case host::type_double:
    case host::type_integer:
    case host::type_unsigned: return parse_number(variable, type_desc, text, mark);
    case host::type_enumerated: return parse_enumerated(variable, type_desc, text);
    case host::type_bit_enumerated: return parse_bits(variable, type_desc, text);
    case host::type_index: return parse_index(variable, type_desc, text);
    case host::type_packed_ascii:
    case host::type_date: return typed_value(variable, type_desc, text, mark);
    default:
      throw SessionError(variable + ": values of type code " + std::to_string(type_desc.TypeCode()) +
                         " cannot be entered");
  }
}

std::string format_value(const host::Value& value, host::IDDTypeSpec& type_desc, Language language) {
  return format_value(value, type_desc, language, decimal_mark(language));
}

std::string format_value(const host::Value& value, host::IDDTypeSpec& type_desc, Language language,
                         values::DecimalMark mark) {
  if (value.is_empty()) return {};
  if (value.type() == host::ValueType::text) return value.as_text();
  if (!value.is_numeric()) return value.describe();
  switch (type_desc.TypeCode()) {
    case host::type_enumerated: {
      const auto number = static_cast<std::int64_t>(value.to_number());
      std::string text = number == value.to_number() ? enum_text(type_desc, static_cast<std::int32_t>(number), language)
                                                     : std::string();
      return text.empty() ? values::text_for_people(value, "d", mark) : text;
    }
    case host::type_bit_enumerated: return format_bits(value, type_desc, language);
    case host::type_index: return values::text_for_people(value, "d", mark);
    default: return values::text_for_people(value, type_desc.DisplayFormat(), mark);
  }
}

}  // namespace tolvis::session
