// The simulated transmitter keeps its own lock-register values, written apart
// from the device description; the two must agree, or the host's download
// and the device's write protection would not understand each other.
#include <gtest/gtest.h>

#include "items/variables/lock_codes.h"
#include "sim/transmitter.h"
#include "tolvis/config/download.h"

namespace {

TEST(SimLockCodes, EqualTheDescriptionsLockRegisterValues) {
  EXPECT_EQ(sim::lock::write_protected, items::variables::lock::write_protected);
  EXPECT_EQ(sim::lock::released, items::variables::lock::released);
  EXPECT_EQ(sim::lock::sensor_table_unlocked, items::variables::lock::sensor_table_unlocked);
}

// The program's own copy, by which `status` warns of a released lock.
TEST(SimLockCodes, TheProgramsReleasedValueIsTheDescriptions) {
  EXPECT_EQ(tolvis::config::lock_released, items::variables::lock::released);
}

}  // namespace
