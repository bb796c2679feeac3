// The shape of one row of the variable catalogue.
//
// A row says everything the walker needs to build one variable: type and
// size, class flags, handling, texts, formats, limits, unit, entries and
// post-edit action. A variable whose attributes depend on another item at
// run time names that item (`depends_on`) and the hook that reads it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "host/variables.h"
#include "text/tagged_text.h"

namespace items::variables {

using text::TaggedText;

// The DDL types that occur in this device description.
enum class Type : std::uint8_t { float_, unsigned_integer, enumerated, bit_enumerated, index, packed_ascii, date };

constexpr std::int32_t type_code(Type type) {
  switch (type) {
    case Type::float_: return host::type_float;
    case Type::unsigned_integer: return host::type_unsigned;
    case Type::enumerated: return host::type_enumerated;
    case Type::bit_enumerated: return host::type_bit_enumerated;
    case Type::index: return host::type_index;
    case Type::packed_ascii: return host::type_packed_ascii;
    case Type::date: return host::type_date;
  }
  return -1;
}

// FLOAT and UNSIGNED_INTEGER get scaling, arithmetic option and formats.
constexpr bool is_arithmetic(Type type) { return type == Type::float_ || type == Type::unsigned_integer; }

// Which handling calls the builder makes. `none` leaves the host's default
// standing; `by_lock` is decided at run time by the lock variable.
enum class Handling : std::uint8_t { none, read, write, read_write, by_lock };

// A minimum or maximum and the value kind in which the host receives it: the
// kind is part of the call, so 3.6 stays a double and 65535 a 32-bit integer.
struct Limit {
  enum class Kind : std::uint8_t { none, int16, int32, float64 };
  Kind kind = Kind::none;
  double value = 0;

  constexpr bool present() const { return kind != Kind::none; }
};
constexpr Limit i16(std::int16_t v) { return {Limit::Kind::int16, static_cast<double>(v)}; }
constexpr Limit i32(std::int32_t v) { return {Limit::Kind::int32, static_cast<double>(v)}; }
constexpr Limit f64(double v) { return {Limit::Kind::float64, v}; }

// Up to three flag indices, in the order in which they are turned on.
template <std::size_t N>
struct FlagList {
  std::array<std::int8_t, N> indices{};
  std::uint8_t count = 0;

  constexpr FlagList() = default;
  constexpr FlagList(std::initializer_list<int> flags) {
    for (int f : flags) indices[count++] = static_cast<std::int8_t>(f);
  }
  constexpr std::span<const std::int8_t> on() const { return {indices.data(), count}; }
  constexpr bool contains(int f) const { return std::ranges::find(on(), f) != on().end(); }
};
using ClassFlags = FlagList<3>;
using StatusFlags = FlagList<2>;

// A text that may be absent: an absent label makes no call at all, while an
// empty one is passed as the empty text.
struct OptionalText {
  bool present = false;
  TaggedText text;

  constexpr OptionalText() = default;
  template <class... Pieces>
  constexpr OptionalText(std::string_view first, Pieces... rest) : present(true), text(first, rest...) {}
};

struct EnumEntry {
  std::int32_t value;
  TaggedText description;
  TaggedText help{};
};

// The output class of a status bit: the output it affects and two flags.
struct OutputClassRow {
  bool present = false;
  std::int32_t output = 0;
  bool flag0 = false;
  bool flag1 = false;
};
constexpr OutputClassRow output_class(std::int32_t output, bool flag0, bool flag1) {
  return {true, output, flag0, flag1};
}

struct BitEntry {
  std::int32_t bit;
  TaggedText description;
  StatusFlags status_flags{};
  OutputClassRow output{};
};

// Attributes read from another item while building.
enum class RuntimeHook : std::uint8_t {
  no_hook,
  copy_descriptions,        // entry descriptions from the code table `depends_on`
  display_format_by_value,  // display format chosen by the value of `depends_on`
  handling_by_lock,         // handling chosen by the value of the lock variable `depends_on`
  index_values,             // allowed indexes: the element indexes of the array `depends_on`
};

struct VariableRow {
  std::string_view name;
  Type type;
  std::int16_t size = 0;  // not passed for FLOAT
  ClassFlags classes{};
  Handling handling = Handling::none;
  OptionalText label{};
  TaggedText help{};  // empty: no help call
  std::string_view display_format{};
  std::string_view edit_format{};
  Limit minimum{};
  Limit maximum{};
  std::string_view unit{};
  std::span<const EnumEntry> entries{};
  std::span<const BitEntry> bits{};
  std::string_view post_edit_method{};
  RuntimeHook hook = RuntimeHook::no_hook;
  std::string_view depends_on{};
  std::span<const std::int32_t> copied_values{};  // entry values, for copy_descriptions
};

// The values of a table's entries, in table order.
template <std::size_t N>
constexpr std::array<std::int32_t, N> values_of(const std::array<EnumEntry, N>& entries) {
  std::array<std::int32_t, N> values{};
  for (std::size_t i = 0; i < N; ++i) values[i] = entries[i].value;
  return values;
}

// The highest value passed for an enumeration: the largest entry value.
constexpr std::int32_t highest_value(std::span<const EnumEntry> entries) {
  std::int32_t highest = 0;
  for (const auto& e : entries) highest = std::max(highest, e.value);
  return highest;
}
constexpr std::int32_t highest_value(std::span<const std::int32_t> values) {
  std::int32_t highest = 0;
  for (auto v : values) highest = std::max(highest, v);
  return highest;
}
constexpr std::int32_t highest_bit(std::span<const BitEntry> bits) {
  std::int32_t highest = 0;
  for (const auto& b : bits) highest = std::max(highest, b.bit);
  return highest;
}

}  // namespace items::variables
