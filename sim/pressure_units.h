// The pressure units the transmitter offers, with their size in pascal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Laid out by hand as tables; the formatter would break their rows.
// clang-format off
namespace sim {

struct PressureUnit {
  std::uint8_t code;  // HART unit code (200 to 203 are this maker's own; 237, MPa, is the common table's)
  std::string_view symbol;
  double pascal;  // one unit in pascal
};

// Water columns at 68 degF, mercury columns at 0 degC, as the HART unit
// codes define them. Factors from NIST SP 811 (2008), appendix B.8; a column
// is height x density x standard gravity (9.80665 m/s2), water at 68 degF
// (20 degC) 998.2071 kg/m3, mercury at 0 degC 13595.1 kg/m3. The program
// keeps its own table (tolvis/values/pressure_units.h); a test holds the two
// together.
inline constexpr std::array<PressureUnit, 19> pressure_units{{
    {8, "mbar", 100.0},
    {7, "bar", 1.0e5},
    {11, "Pa", 1.0},
    {200, "hPa", 100.0},
    {12, "kPa", 1.0e3},
    {237, "MPa", 1.0e6},
    {4, "mmH2O", 9.789068},
    {201, "mH2O", 9789.068},
    {1, "inH2O", 248.6423},
    {3, "ftH2O", 2983.708},
    {6, "psi", 6894.757},
    {9, "g/cm2", 98.0665},
    {10, "kg/cm2", 98066.5},
    {202, "kgf/cm2", 98066.5},
    {14, "atm", 101325.0},
    {203, "lb/ft2", 47.88026},
    {13, "Torr", 133.322368},
    {5, "mmHg", 133.322387},
    {2, "inHg", 3386.3886},
}};

constexpr std::optional<PressureUnit> pressure_unit(std::uint8_t code) {
  for (const auto& u : pressure_units)
    if (u.code == code) return u;
  return std::nullopt;
}

}  // namespace sim
// clang-format on
