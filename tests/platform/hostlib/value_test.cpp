#include "host/value.h"

#include <gtest/gtest.h>

#include "host/error.h"

namespace {

using host::Value;
using host::ValueType;

TEST(Value, KeepsTheKindItWasGiven) {
  EXPECT_EQ(Value(std::int16_t{22}).type(), ValueType::int16);
  EXPECT_EQ(Value(std::int32_t{65535}).type(), ValueType::int32);
  EXPECT_EQ(Value(3.6).type(), ValueType::float64);
  EXPECT_EQ(Value(3.6f).type(), ValueType::float32);
  EXPECT_EQ(Value(host::True16).as_bool().bits, -1);
  EXPECT_EQ(Value("mA").type(), ValueType::text);
  EXPECT_TRUE(Value().is_empty());
  // The same number in two kinds is two different values.
  EXPECT_NE(Value(std::int16_t{1}), Value(std::int32_t{1}));
  EXPECT_EQ(Value(std::int16_t{1}).describe(), "i16:1");
  EXPECT_EQ(Value(3.6).describe(), "f64:3.6");
}

TEST(Value, ComparesNumericallyWithEmptyAsZero) {
  EXPECT_TRUE(host::numerically_equal(Value(), 0));
  EXPECT_TRUE(host::numerically_equal(Value(std::uint8_t{4}), 4));
  EXPECT_TRUE(host::numerically_equal(Value(593.0f), 593));
  EXPECT_FALSE(host::numerically_equal(Value("593"), 593));
  EXPECT_THROW(Value("x").to_integer(), host::Error);
  EXPECT_THROW(Value(1.5).to_integer(), host::Error);
}

}  // namespace
