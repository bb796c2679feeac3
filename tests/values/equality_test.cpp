// One equality rule: two values are the same when they encode to the same
// bytes on the wire for the variable's type and size.
#include <gtest/gtest.h>

#include "tolvis/values/equality.h"
#include "tolvis/values/parse.h"

namespace {

using namespace tolvis::values;
using tolvis::codec::VariableType;

TEST(SameOnWire, ByTheBytesTheCodecSends) {
  const VariableType float4{host::type_float, 4};
  const VariableType enum1{host::type_enumerated, 1};
  const VariableType unsigned4{host::type_unsigned, 4};
  const VariableType packed8{host::type_packed_ascii, 8};
  const VariableType date3{host::type_date, 3};
  const VariableType double8{host::type_double, 8};  // no HART encoding here
  struct Case {
    VariableType type;
    host::Value a;
    host::Value b;
    bool same;
  };
  const Case cases[] = {
      {float4, parse_value(float4, "0.4", DecimalMark::point), 0.4000000059604645, true},
      {float4, 0.4f, 0.4, true},  // the double 0.4 rounds to the same float
      {float4, 0.4f, 0.40000004f, false},  // the next float up
      {float4, std::int32_t{2}, 2.0f, true},
      {enum1, std::int32_t{2}, std::int32_t{3}, false},
      {enum1, std::int32_t{2}, std::int32_t{2}, true},
      {enum1, std::int32_t{2}, 2.0, true},
      {enum1, std::int32_t{2}, std::int32_t{258}, false},  // does not fit: no bytes, not identical
      {unsigned4, 4294967295.0, std::int32_t{-1}, false},  // -1 does not fit an unsigned field
      {packed8, host::Value("TAG"), host::Value("TAG     "), true},  // blanks fill the field
      {packed8, host::Value("tag"), host::Value("TAG"), true},        // sent as capitals
      {packed8, host::Value("TAG"), host::Value("TAH"), false},
      {date3, host::Value("2024-02-29"), host::Value("2024-02-29"), true},
      {date3, host::Value("2024-02-29"), host::Value("2024-03-01"), false},
      {double8, 0.1, 0.1, true},
      {double8, 0.1, 0.1f, false},
      {float4, host::Value(), host::Value(), true},
      {float4, host::Value(), 0.0f, false},  // no value is not 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(same_on_wire(c.type, c.a, c.b), c.same) << c.a.describe() << " / " << c.b.describe();
}

}  // namespace
