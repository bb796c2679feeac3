/*
 * Resolves names the user types to items of the device model, and turns the user's text into host
 * values that fit a variable's declared type. Name lookups go through item_named, which asks the
 * kernel for a built item of the wanted kind; on a miss it searches the item table for a case-only
 * near match to add as a hint. parse_value chooses a parser by the variable's type code. Every
 * refusal is a UserError built by refusal, so it names the variable, its type_text and the text
 * exactly as entered.
 */
#include "app/cli/model_items.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "protocol/wire.h"

namespace tolvis_cli {

namespace hart = platform::hart;

namespace {

// Compares byte by byte after std::tolower, so only single-byte letters fold; strings of different
// length never match.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The kernel lookup is exact in both name and kind, and the item must also cast to T. If it does
// not, the item is treated as unknown, just like a missing name.
template <class T>
T& item_named(const hart::Model& model, std::string_view name, std::int32_t kind, const char* kind_word) {
  if (auto item = model.kernel->find_built(std::string(name), kind))
    if (auto* object = dynamic_cast<T*>(item.get())) return *object;
  std::string message = "unknown " + std::string(kind_word) + " '" + std::string(name) + "'";
  // Only the first item of the same kind whose name differs only in case is offered as a hint. The
  // scan does not build anything.
  for (const auto& item : model.component_model->item_table->items) {
    const auto* object = dynamic_cast<const hart::ItemObject*>(item.get());
    if (object && object->kind() == kind && same_ignoring_case(object->name(), name)) {
      message += " (did you mean '" + object->name() + "'? names are case-sensitive)";
      break;
    }
  }
  // Always throws when the exact lookup fails, even if the hint search found a near match.
  throw UserError(message);
}

const hart::TypeSpec* spec_of(const hart::Variable& variable) {
  return dynamic_cast<const hart::TypeSpec*>(variable.type_spec.get());
}

// Trims whitespace as classified by std::isspace on both ends; an all-space text becomes empty.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::string refusal(const hart::Variable& variable, std::string_view text, const std::string& why) {
  return variable.name() + " (" + type_text(variable) + "): '" + std::string(text) + "' " + why;
}

// With single set the result is a float; otherwise it is a double.
host::Value parse_number(const hart::Variable& variable, std::string_view text, bool single) {
  double number = 0;
  const auto t = trimmed(text);
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), number);
  // from_chars also reads "inf" and "nan", so the isfinite check is what rejects them. A trailing
  // character such as "1.5x" fails the end check, and an empty text is rejected explicitly.
  if (t.empty() || error != std::errc() || end != t.data() + t.size() || !std::isfinite(number))
    throw UserError(refusal(variable, text, "is not a number"));
  if (!single) return host::Value(number);
  // Rejects magnitudes a float cannot hold, for example "1e39"; smaller values are rounded by the
  // cast.
  if (std::fabs(number) > std::numeric_limits<float>::max())
    throw UserError(refusal(variable, text, "does not fit a FLOAT"));
  return host::Value(static_cast<float>(number));
}

// Reads a base-10 int64 and then checks it against the width and signedness of the variable's
// declared type.
host::Value parse_integer(const hart::Variable& variable, const hart::TypeSpec& spec, std::string_view text) {
  std::int64_t number = 0;
  const auto t = trimmed(text);
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), number);
  if (t.empty() || error != std::errc() || end != t.data() + t.size())
    throw UserError(refusal(variable, text, "is not a whole number"));
  // A missing size counts as 4 bytes, and sizes above 4 are clamped to 4, giving 8 to 32 bits.
  const int bits = 8 * std::clamp<int>(spec.size.value_or(4), 1, 4);
  const bool is_signed = spec.type_code == host::type_integer;
  // Only INTEGER is signed; every other integer-like type starts at 0. For size 1, INTEGER covers
  // -128 to 127 and the others 0 to 255; for size 4 unsigned, 0 to 4294967295.
  const std::int64_t lowest = is_signed ? -(std::int64_t{1} << (bits - 1)) : 0;
  const std::int64_t highest = is_signed ? (std::int64_t{1} << (bits - 1)) - 1 : (std::int64_t{1} << bits) - 1;
  if (number < lowest || number > highest)
    throw UserError(refusal(variable, text,
                            "is out of range (" + std::to_string(lowest) + " to " + std::to_string(highest) + ")"));
  // The membership check applies only to ENUMERATED with a non-empty value list. BIT_ENUMERATED
  // values are checked for range only.
  if (spec.type_code == host::type_enumerated && !spec.enum_values.empty() &&
      !spec.enum_value(static_cast<std::int32_t>(number))) {
    std::string values;
    for (const auto& [value, entry] : spec.enum_values) values += (values.empty() ? "" : ", ") + std::to_string(value);
    throw UserError(refusal(variable, text, "is no value of the enumeration (" + values + ")"));
  }
  // Four unsigned bytes may exceed a 32-bit integer; the host holds those as doubles.
  if (number > std::numeric_limits<std::int32_t>::max()) return host::Value(static_cast<double>(number));
  return host::Value(static_cast<std::int32_t>(number));
}

}  // namespace

hart::Variable& variable_named(const hart::Model& model, std::string_view name) {
  return item_named<hart::Variable>(model, name, host::kind_variable, "variable");
}

hart::Method& method_named(const hart::Model& model, std::string_view name) {
  return item_named<hart::Method>(model, name, host::kind_method, "method");
}

hart::Menu& menu_named(const hart::Model& model, std::string_view name) {
  return item_named<hart::Menu>(model, name, host::kind_menu, "menu");
}

// Text that parses fully as an int32 is taken as a command number; anything else is looked up as a
// command name. A command named only with digits is therefore always looked up by number.
hart::Command& command_named(const hart::Model& model, std::string_view number_or_name) {
  std::int32_t number = 0;
  const auto [end, error] =
      std::from_chars(number_or_name.data(), number_or_name.data() + number_or_name.size(), number);
  const bool by_number = !number_or_name.empty() && error == std::errc() &&
                         end == number_or_name.data() + number_or_name.size();
  if (!by_number) return item_named<hart::Command>(model, number_or_name, host::kind_command, "command");
  for (const auto& item : model.component_model->item_table->items) {
    auto* command = dynamic_cast<hart::Command*>(item.get());
    if (!command) continue;
    // Each command is built before its number is compared, so the number is read from a built
    // item. Commands before the match are built as a side effect, and the first command with that
    // number is the one returned.
    model.kernel->ensure_built(item);
    if (command->number == number) return *command;
  }
  throw UserError("the device description has no command " + std::string(number_or_name));
}

host::Value parse_value(const hart::Variable& variable, std::string_view text) {
  const auto* spec = spec_of(variable);
  // A variable with no type spec or no type code gets -1 and falls to the default refusal. Every
  // other branch can therefore dereference spec.
  const auto code = spec && spec->type_code ? *spec->type_code : -1;
  switch (code) {
    case host::type_float: return parse_number(variable, text, true);
    case host::type_double: return parse_number(variable, text, false);
    case host::type_integer:
    case host::type_unsigned:
    case host::type_enumerated:
    case host::type_bit_enumerated:
    case host::type_index: return parse_integer(variable, *spec, text);
    case host::type_ascii:
    case host::type_packed_ascii:
    case host::type_password: {
      // A size of 0 or a missing size sets no length limit. The length counts the untrimmed text
      // in bytes, and the text is stored as given, spaces included.
      const auto length = static_cast<std::size_t>(spec->size.value_or(0));
      if (length > 0 && text.size() > length)
        throw UserError(refusal(variable, text, "is longer than " + std::to_string(length) + " characters"));
      return host::Value(std::string(text));
    }
    case host::type_date:
      try {
        // The date is parsed and formatted again, so both accepted spellings are stored in the one
        // form format_date gives. Only EncodingError is turned into a user refusal.
        return host::Value(::hart::format_date(::hart::parse_date(trimmed(text))));
      } catch (const ::hart::EncodingError&) {
        throw UserError(refusal(variable, text, "is not a date (dd.mm.yyyy or yyyy-mm-dd)"));
      }
    default: throw UserError(variable.name() + " has a type that cannot be entered (" + type_text(variable) + ")");
  }
}

// Gives the type's name for messages, for example "INTEGER (2)". FLOAT, DOUBLE and DATE never show
// a size, and unknown codes show as "type code N".
std::string type_text(const hart::Variable& variable) {
  const auto* spec = spec_of(variable);
  if (!spec || !spec->type_code) return "no type";
  std::string name;
  switch (*spec->type_code) {
    case host::type_float: return "FLOAT";
    case host::type_double: return "DOUBLE";
    case host::type_integer: name = "INTEGER"; break;
    case host::type_unsigned: name = "UNSIGNED_INTEGER"; break;
    case host::type_enumerated: name = "ENUMERATED"; break;
    case host::type_bit_enumerated: name = "BIT_ENUMERATED"; break;
    case host::type_index: name = "INDEX"; break;
    case host::type_ascii: name = "ASCII"; break;
    case host::type_packed_ascii: name = "PACKED_ASCII"; break;
    case host::type_password: name = "PASSWORD"; break;
    case host::type_bitstring: name = "BITSTRING"; break;
    case host::type_date: return "DATE";
    default: return "type code " + std::to_string(*spec->type_code);
  }
  return spec->size ? name + " (" + std::to_string(*spec->size) + ")" : name;
}

// Splits at the first '=', so "A=b=c" gives {"A", "b=c"}. An empty name is refused, but an empty
// value such as "A=" is allowed.
std::pair<std::string, std::string> split_assignment(std::string_view assignment) {
  const auto equals = assignment.find('=');
  if (equals == std::string_view::npos || equals == 0)
    throw UserError("'" + std::string(assignment) + "' is not of the form VARIABLE=VALUE");
  return {std::string(assignment.substr(0, equals)), std::string(assignment.substr(equals + 1))};
}

}  // namespace tolvis_cli
