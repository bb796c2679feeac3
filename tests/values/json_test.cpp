// The one value-to-JSON converter: shortest floats, integers as integers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "tolvis/values/json.h"

namespace {

using tolvis::values::value_json;

TEST(ValueJson, FloatsAsTheShortestDecimalThatReadsBack) {
  struct Case {
    host::Value value;
    const char* json;
  };
  const Case cases[] = {
      {0.4f, "0.4"},
      {static_cast<float>(1.2345600128173828), "1.23456"},
      {1.5f, "1.5"},
      {-0.1f, "-0.1"},
      {3.4028235e38f, "3.4028235e+38"},
      {1e-45f, "1e-45"},
      {0.1, "0.1"},
      {0.4000000059604645, "0.4000000059604645"},  // a double is what it is
      {std::int32_t{42}, "42"},
      {std::int16_t{-3}, "-3"},
      {std::uint8_t{250}, "250"},
      {4294967295.0, "4294967295.0"},
      {host::Value("PT-101"), "\"PT-101\""},
      {host::Value(), "null"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_json(c.value).dump(), c.json) << c.value.describe();
}

// Floats spread over the whole range by their bit patterns: each one's JSON,
// read back as a float, is that float.
TEST(ValueJson, EveryFloatOfASampleReadsBackAsItself) {
  int checked = 0;
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 0x00030001u + (bits >> 28)) {
    const float number = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    if (!std::isfinite(number)) continue;
    const auto text = value_json(number).dump();
    const auto back = static_cast<float>(nlohmann::json::parse(text).get<double>());
    ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(number)) << text;
    ++checked;
  }
  EXPECT_GT(checked, 15000);
}

}  // namespace
