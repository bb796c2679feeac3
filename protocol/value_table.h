// A value table: each constant beside its name and its text for the user,
// as Wireshark's value_string tables keep them. The rows come from a .def
// file that also declares the constants, so a code and its text cannot
// drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace protocol {

struct ValueText {
  std::uint8_t value;
  std::string_view name;  // the constant's name in the code
  std::string_view text;  // what the user reads
};

// The row of that value, or null.
template <std::size_t N>
constexpr const ValueText* find_value(const ValueText (&table)[N], std::uint8_t value) {
  for (const auto& row : table)
    if (row.value == value) return &row;
  return nullptr;
}

// Each value and each name once: checked by static_assert beside each table.
template <std::size_t N>
constexpr bool values_unique(const ValueText (&table)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = i + 1; j < N; ++j)
      if (table[i].value == table[j].value || table[i].name == table[j].name) return false;
  return true;
}

}  // namespace protocol
