// Globally unique identifiers: class, interface and type-library ids.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/runtime/api.h"

namespace platform::runtime {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  // "F9E1D8F4-4516-49EC-B0B4-DB0B5E08C280", with or without braces, any case.
  static constexpr std::optional<Guid> try_parse(std::string_view text);
  // The same, for constants: a malformed text fails the build.
  static constexpr Guid parse(std::string_view text);

  // The registry form: "{F9E1D8F4-4516-49EC-B0B4-DB0B5E08C280}".
  COM_API std::string to_string() const;

  // The 16 bytes of the identifier as it lies in memory on the original
  // platform: data1, data2 and data3 little-endian, then data4.
  constexpr std::array<std::uint8_t, 16> bytes() const;

  friend constexpr bool operator==(const Guid&, const Guid&) = default;
};

namespace detail {

constexpr int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of `digits` hex digits at `text[at]`, or nullopt.
constexpr std::optional<std::uint32_t> hex_field(std::string_view text, std::size_t at, std::size_t digits) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int d = hex_digit(text[at + i]);
    if (d < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(d);
  }
  return value;
}

}  // namespace detail

constexpr std::optional<Guid> Guid::try_parse(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  for (std::size_t dash : {8u, 13u, 18u, 23u})
    if (text[dash] != '-') return std::nullopt;

  Guid guid;
  const auto d1 = detail::hex_field(text, 0, 8);
  const auto d2 = detail::hex_field(text, 9, 4);
  const auto d3 = detail::hex_field(text, 14, 4);
  if (!d1 || !d2 || !d3) return std::nullopt;
  guid.data1 = *d1;
  guid.data2 = static_cast<std::uint16_t>(*d2);
  guid.data3 = static_cast<std::uint16_t>(*d3);
  constexpr std::size_t data4_at[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (std::size_t i = 0; i < 8; ++i) {
    const auto byte = detail::hex_field(text, data4_at[i], 2);
    if (!byte) return std::nullopt;
    guid.data4[i] = static_cast<std::uint8_t>(*byte);
  }
  return guid;
}

constexpr Guid Guid::parse(std::string_view text) {
  const auto guid = try_parse(text);
  if (!guid) throw std::invalid_argument("malformed GUID");
  return *guid;
}

constexpr std::array<std::uint8_t, 16> Guid::bytes() const {
  std::array<std::uint8_t, 16> out{};
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[4 + i] = static_cast<std::uint8_t>(data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) out[6 + i] = static_cast<std::uint8_t>(data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) out[8 + i] = data4[i];
  return out;
}

}  // namespace platform::runtime
