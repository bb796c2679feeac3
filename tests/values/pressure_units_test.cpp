// The pressure conversion factors against the figures of NIST SP 811 (2008,
// appendix B.8/B.9), and the simulated device's own copy against them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "items/variables/variable_entries.h"
#include "sim/pressure_units.h"
#include "tolvis/values/pressure_units.h"
#include "tolvis/values/value_error.h"

namespace {

using namespace tolvis::values;

// Agreement to the digits a figure is given with.
void expect_figure(double value, double figure, int digits, const char* what) {
  const double tolerance = std::fabs(figure) * 0.5 * std::pow(10.0, 1 - digits);
  EXPECT_NEAR(value, figure, tolerance) << what;
}

TEST(PressureUnits, FactorsAgreeWithNistSp811) {
  struct Case {
    int code;
    double figure;  // pascal
    int digits;     // significant digits of the figure
    const char* what;
  };
  const Case cases[] = {
      {6, 6.894757e3, 7, "psi: pound-force per square inch"},
      {7, 1.0e5, 7, "bar"},
      {8, 1.0e2, 7, "millibar"},
      {14, 1.01325e5, 7, "standard atmosphere"},
      {13, 1.333224e2, 7, "torr"},
      {5, 1.333224e2, 7, "millimeter of mercury, conventional"},
      {2, 3.386389e3, 7, "inch of mercury, conventional"},
      {2, 3.38638e3, 6, "inch of mercury (32 degF)"},
      {10, 9.80665e4, 6, "kilogram-force per square centimeter"},
      {202, 9.80665e4, 6, "kilogram-force per square centimeter"},
      {9, 9.80665e1, 6, "gram-force per square centimeter"},
      {203, 4.788026e1, 7, "pound-force per square foot"},
      {238, 2.49082e2, 6, "inch of water (39.2 degF)"},
      {239, 9.80638, 6, "centimeter of water (4 degC), a tenth of it"},
      // 68 degF: no NIST figure; water at 20 degC, 998.2071 kg/m3, and g_n.
      {1, 248.6423, 7, "inch of water (68 degF)"},
      {3, 2983.708, 7, "foot of water (68 degF)"},
      {4, 9.789068, 7, "millimeter of water (68 degF)"},
      {201, 9789.068, 7, "meter of water (68 degF)"},
  };
  for (const auto& c : cases) {
    const auto unit = pressure_unit(c.code);
    ASSERT_TRUE(unit.has_value()) << c.what;
    expect_figure(unit->pascal, c.figure, c.digits, c.what);
  }
}

// The water densities reproduce NIST's figures for the columns it lists.
TEST(PressureUnits, WaterDensitiesGiveNistsColumns) {
  expect_figure(column_pascal(inch, water_density_60_degF), 2.4884e2, 5, "inch of water (60 degF)");
  expect_figure(column_pascal(inch, water_density_4_degC), 2.49082e2, 6, "inch of water (39.2 degF)");
  expect_figure(column_pascal(foot, water_density_4_degC), 2.98898e3, 6, "foot of water (39.2 degF)");
  expect_figure(column_pascal(0.01, water_density_4_degC), 9.80638e1, 6, "centimeter of water (4 degC)");
  expect_figure(column_pascal(0.01, mercury_density_0_degC), 1.33322e3, 6, "centimeter of mercury (0 degC)");
}

TEST(PressureUnits, ConvertsBetweenTwoCodes) {
  struct Case {
    double value;
    int from;
    int to;
    double expected;
    int digits;
  };
  const Case cases[] = {
      {1.0, 6, 11, 6894.757, 7},    // psi to Pa
      {5.0, 7, 6, 72.51887, 7},     // bar to psi
      {1.0, 14, 7, 1.01325, 7},     // atm to bar
      {1.0, 1, 11, 248.6423, 7},    // inH2O (68 degF) to Pa
      {100.0, 1, 238, 99.82351, 7}, // the same column at 68 degF weighs less than at 4 degC
      {760.0, 13, 14, 1.0, 9},      // torr to atm, exact
      {2.5, 7, 7, 2.5, 9},
  };
  for (const auto& c : cases)
    expect_figure(convert_pressure(c.value, c.from, c.to), c.expected, c.digits, "conversion");
}

TEST(PressureUnits, UnknownCodeIsRefusedByName) {
  try {
    convert_pressure(1.0, 7, 99);
    ADD_FAILURE() << "unit 99 converted";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "unit code 99 is no pressure unit of the device");
  }
  EXPECT_THROW(convert_pressure(1.0, 32, 7), ValueError);  // degC
}

// Every unit the device offers (its unit enumeration) has a factor, and the
// simulator's own copy agrees with the program's table within float precision.
TEST(PressureUnits, DeviceEnumerationAndSimulatorCopyAgreeWithTheTable) {
  int offered = 0;
  for (const auto& entry : items::variables::entries::pressure_units) {
    EXPECT_TRUE(pressure_unit(entry.value).has_value()) << entry.value;
    ++offered;
  }
  EXPECT_EQ(offered, 19);
  std::set<int> seen;
  for (const auto& unit : sim::pressure_units) {
    const auto ours = pressure_unit(unit.code);
    ASSERT_TRUE(ours.has_value()) << int{unit.code};
    EXPECT_EQ(unit.symbol, ours->symbol) << int{unit.code};
    EXPECT_NEAR(unit.pascal, ours->pascal, ours->pascal * std::numeric_limits<float>::epsilon())
        << int{unit.code} << " " << unit.symbol;
    seen.insert(unit.code);
  }
  EXPECT_EQ(seen.size(), sim::pressure_units.size());
  EXPECT_EQ(seen.size(), 19u);
}

}  // namespace
