// The pressure units the transmitter offers (HART common table 2 codes and
// this maker's own 200 to 203 and 237), each with its size in pascal, and the
// conversion of a value between two of them.
//
// Source of the factors: NIST Special Publication 811, 2008 edition, "Guide
// for the Use of the International System of Units (SI)", appendix B.8
// (factors in alphabetical order) and B.9 (factors by kind of quantity,
// "pressure"). Exact factors are written as such (bar, atm, kgf/cm2, ...).
//
// Liquid columns are height x density x standard gravity (g_n = 9.80665 m/s2,
// NIST SP 811 B.8 "standard acceleration of gravity"). The water density of
// each variant:
//   4 degC (39.2 degF)  999.972 kg/m3   gives NIST's "inch of water (39.2 degF)"
//                                       2.49082 E+02 Pa
//   60 degF             999.012 kg/m3   gives NIST's "inch of water (60 degF)"
//                                       2.4884 E+02 Pa
//   68 degF (20 degC)   998.2071 kg/m3  (NIST SP 811 lists no 68 degF column;
//                                       the density is water's at 20 degC)
// Mercury columns at 0 degC (32 degF): the conventional 13595.1 kg/m3, which
// gives NIST's "millimeter of mercury, conventional" 1.333224 E+02 Pa and
// "inch of mercury, conventional" 3.386389 E+03 Pa.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvis::values {

inline constexpr double standard_gravity = 9.80665;  // m/s2

// kg/m3, at the temperature the unit's name gives.
inline constexpr double water_density_4_degC = 999.972;
inline constexpr double water_density_60_degF = 999.012;
inline constexpr double water_density_68_degF = 998.2071;
inline constexpr double mercury_density_0_degC = 13595.1;

inline constexpr double inch = 0.0254;  // m, exact
inline constexpr double foot = 0.3048;  // m, exact

// The pressure at the foot of a column of liquid `height` metres high.
constexpr double column_pascal(double height, double density) { return height * density * standard_gravity; }

struct PressureUnit {
  std::uint8_t code;        // HART unit code
  std::string_view symbol;  // as the device's unit enumeration shows it
  double pascal;            // one unit in pascal
};

// Laid out by hand as a table; the formatter would break its rows.
// clang-format off
inline constexpr std::array<PressureUnit, 21> pressure_units{{
    {8,   "mbar",         100.0},                                         // exact
    {7,   "bar",          1.0e5},                                         // exact
    {11,  "Pa",           1.0},
    {200, "hPa",          100.0},
    {12,  "kPa",          1.0e3},
    {237, "MPa",          1.0e6},
    {4,   "mmH2O",        column_pascal(0.001, water_density_68_degF)},   // 9.789068
    {201, "mH2O",         column_pascal(1.0, water_density_68_degF)},     // 9789.068
    {1,   "inH2O",        column_pascal(inch, water_density_68_degF)},    // 248.6423
    {3,   "ftH2O",        column_pascal(foot, water_density_68_degF)},    // 2983.708
    {238, "inH2O(4degC)", column_pascal(inch, water_density_4_degC)},     // 249.0819
    {239, "mmH2O(4degC)", column_pascal(0.001, water_density_4_degC)},    // 9.806375
    {6,   "psi",          6.894757e3},                                    // pound-force per square inch
    {9,   "g/cm2",        98.0665},                                       // gram-force per cm2, exact
    {10,  "kg/cm2",       9.80665e4},                                     // kilogram-force per cm2, exact
    {202, "kgf/cm2",      9.80665e4},                                     // exact
    {14,  "atm",          101325.0},                                      // standard atmosphere, exact
    {203, "lb/ft2",       4.788026e1},                                    // pound-force per square foot
    {13,  "Torr",         101325.0 / 760.0},                              // exact: 133.3224
    {5,   "mmHg",         column_pascal(0.001, mercury_density_0_degC)},  // 133.3224
    {2,   "inHg",         column_pascal(inch, mercury_density_0_degC)},   // 3386.389
}};
// clang-format on

// The unit of that code; nullopt when it is no pressure unit of this table.
constexpr std::optional<PressureUnit> pressure_unit(std::int64_t code) {
  for (const auto& unit : pressure_units)
    if (unit.code == code) return unit;
  return std::nullopt;
}

// `value` in unit `from` expressed in unit `to`. Throws ValueError naming a
// code that is no pressure unit of the table.
double convert_pressure(double value, std::int64_t from, std::int64_t to);

}  // namespace tolvis::values
