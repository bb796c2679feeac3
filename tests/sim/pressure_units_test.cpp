// The simulated transmitter's pressure units are written apart from the
// device description; both must offer the same units by the same codes and
// symbols, in the same order, or a unit the host writes would mean another
// unit to the device.
#include <gtest/gtest.h>

#include "items/variables/variable_entries.h"
#include "sim/pressure_units.h"

namespace {

TEST(SimPressureUnits, AreTheDescriptionsUnitsByCodeAndSymbol) {
  const auto& described = items::variables::entries::pressure_units;
  ASSERT_EQ(sim::pressure_units.size(), described.size());
  std::size_t compared = 0;
  for (std::size_t i = 0; i < described.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sim::pressure_units[i].code, described[i].value);
    // The English symbol: the first piece of the description.
    EXPECT_EQ(sim::pressure_units[i].symbol, described[i].description.piece(0));
    ++compared;
  }
  EXPECT_EQ(compared, 19u);
}

}  // namespace
