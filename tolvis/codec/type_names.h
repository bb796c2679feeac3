// The names of the variable type codes, one row per code: the name the
// description language gives the type, the word a frame layout shows (with
// the size where it is sized) and, in lower case, the name `list` and
// `describe` show.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"

namespace tolvis::codec {

struct TypeName {
  std::int32_t code;
  std::string_view description_name;  // "UNSIGNED_INTEGER"
  std::string_view word;              // "UNSIGNED"; lower case in lists
  bool sized;                         // a layout shows the size: "UNSIGNED(2)"
};

inline constexpr std::array<TypeName, 12> type_names{{
    {host::type_float, "FLOAT", "FLOAT", false},
    {host::type_double, "DOUBLE", "DOUBLE", false},
    {host::type_integer, "INTEGER", "INTEGER", true},
    {host::type_unsigned, "UNSIGNED_INTEGER", "UNSIGNED", true},
    {host::type_enumerated, "ENUMERATED", "ENUMERATED", true},
    {host::type_bit_enumerated, "BIT_ENUMERATED", "BIT_ENUMERATED", true},
    {host::type_index, "INDEX", "INDEX", true},
    {host::type_ascii, "ASCII", "ASCII", true},
    {host::type_packed_ascii, "PACKED_ASCII", "PACKED_ASCII", true},
    {host::type_password, "PASSWORD", "PASSWORD", true},
    {host::type_bitstring, "BITSTRING", "BITSTRING", true},
    {host::type_date, "DATE", "DATE", false},
}};

constexpr std::optional<TypeName> type_name_of(std::int32_t code) {
  for (const auto& row : type_names)
    if (row.code == code) return row;
  return std::nullopt;
}

// "UNSIGNED_INTEGER"; "type code N" for a code the table does not know.
std::string description_type_name(std::int32_t code);
// "UNSIGNED(2)", "FLOAT"; "type N" for a code the table does not know.
std::string layout_type_word(std::int32_t code, std::int32_t size);
// "unsigned", "bit_enumerated"; "type N" for a code the table does not know.
std::string listed_type_name(std::int32_t code);

}  // namespace tolvis::codec
