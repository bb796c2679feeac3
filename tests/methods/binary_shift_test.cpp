// BinaryShift: logical shifts within the value's own width, and the
// non-finite test.
#include "methods/binary_shift.h"

#include <gtest/gtest.h>

#include <limits>

#include "host/error.h"

namespace {

using host::Value;
using methods::BinaryShift::IsNonFinite;
using methods::BinaryShift::LShift;
using methods::BinaryShift::RShift;

Value i16(int v) { return Value(static_cast<std::int16_t>(v)); }
Value i32(std::int32_t v) { return Value(v); }
Value u8(int v) { return Value(static_cast<std::uint8_t>(v)); }

// Worked cases for the logical shift: RShift(i16(-1), 1) moves the 16-bit pattern 0xFFFF to
// 0x7FFF, giving 32767 where an arithmetic shift would keep -1. A count at or past the width gives
// 0. LShift(u8(200), 1) gives 400 mod 256 = 144.
TEST(BinaryShift, ShiftsTheBitPatternOfItsOwnWidthAndKeepsTheKind) {
  enum Op { right, left };
  struct Case {
    Op op;
    Value value;
    std::int32_t count;
    Value expected;
  };
  // More traced rows: i32(-8) is 0xFFFFFFF8, and shifted right by 2 it becomes 0x3FFFFFFE.
  // 0x40000001 shifted left by 1 is 0x80000002, which is min() + 2. The most negative count has no
  // positive counterpart, yet it still shifts to 0.
  const Case cases[] = {
      {right, i16(-1), 1, i16(32767)},
      {right, i16(-1), 15, i16(1)},
      {right, i16(-1), 16, i16(0)},
      {right, i16(7), 1, i16(3)},
      {right, i16(-32768), 15, i16(1)},
      {right, i32(std::numeric_limits<std::int32_t>::min()), 31, i32(1)},
      {right, i32(-1), 1, i32(std::numeric_limits<std::int32_t>::max())},
      {right, i32(-8), 2, i32(0x3FFFFFFE)},
      {right, i32(12345), 32, i32(0)},
      {right, i32(-1), 1000, i32(0)},
      {right, u8(200), 3, u8(25)},
      {right, u8(255), 8, u8(0)},
      {left, i16(16384), 1, i16(-32768)},
      {left, i16(-1), 15, i16(-32768)},
      {left, i16(-32768), 1, i16(0)},
      {left, i16(0x1234), 4, i16(0x2340)},
      {left, i16(3), 16, i16(0)},
      {left, u8(200), 1, u8(144)},
      {left, u8(1), 7, u8(128)},
      {left, u8(1), 8, u8(0)},
      {left, i32(1), 31, i32(std::numeric_limits<std::int32_t>::min())},
      {left, i32(0x40000001), 1, i32(std::numeric_limits<std::int32_t>::min() + 2)},
      {left, i32(-1), 32, i32(0)},
      // A negative count shifts the other way.
      {right, i16(1), -3, i16(8)},
      {left, i16(-1), -1, i16(32767)},
      {right, i32(5), std::numeric_limits<std::int32_t>::min(), i32(0)},
      // A count of 0 gives the value back before its kind is looked at.
      {right, Value(2.5), 0, Value(2.5)},
      {left, Value("text"), 0, Value("text")},
      {right, i16(-5), 0, i16(-5)},
  };
  // Each expected value is built with the same helper as its input, so a result of the right
  // number but another width would not match.
  for (const auto& c : cases) {
    const Value result = c.op == right ? RShift(c.value, c.count) : LShift(c.value, c.count);
    EXPECT_EQ(result, c.expected) << (c.op == right ? "RShift(" : "LShift(") << c.value.describe() << ", " << c.count
                                  << ") gave " << result.describe();
  }
}

// The counts include each width (8, 16) and values past it (31, 40). Both directions must
// therefore agree where the bits run out, as well as inside the width.
TEST(BinaryShift, RShiftByMinusNIsLShiftByN) {
  for (Value v : {i16(-12345), i16(77), i32(-123456789), i32(99), u8(171)})
    for (std::int32_t n : {1, 3, 7, 8, 15, 16, 31, 40}) EXPECT_EQ(RShift(v, -n), LShift(v, n)) << v.describe() << n;
}

// Every kind that is not one of the integer widths fails, including a Bool16. These failures need
// a nonzero count, since a count of 0 returns the value unchecked.
TEST(BinaryShift, OtherKindsFailWithInvalidArgument) {
  struct Case {
    bool right;
    Value value;
    std::int32_t count;
    const char* source;
  };
  // In the last row the error names LShift even though RShift was called. A negative count is
  // therefore handed to the other direction before the kind is checked.
  const Case cases[] = {
      {true, Value(1.0), 1, "BinaryShift.RShift"},
      {false, Value(1.0f), 1, "BinaryShift.LShift"},
      {true, Value(host::True16), 1, "BinaryShift.RShift"},
      {true, Value(), 2, "BinaryShift.RShift"},
      {false, Value("7"), 1, "BinaryShift.LShift"},
      {true, Value(1.0), -1, "BinaryShift.LShift"},  // RShift by -1 is LShift by 1
  };
  for (const auto& c : cases) {
    try {
      // The result is thrown away. Only whether a host::Error escapes matters, and reaching
      // ADD_FAILURE means none did.
      c.right ? RShift(c.value, c.count) : LShift(c.value, c.count);
      ADD_FAILURE() << c.value.describe() << " shifted";
    } catch (const host::Error& e) {
      EXPECT_EQ(e.number(), 0x80070057u);
      EXPECT_EQ(e.source(), c.source);
      EXPECT_EQ(e.description(), "wrong data type");
    }
  }
}

// IsNonFinite answers with the Bool16 constants, not with bool. NaN and both infinities have every
// exponent bit set. The largest finite double, the smallest denormal and both zeros do not.
TEST(BinaryShift, IsNonFiniteLooksOnlyAtTheExponent) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(IsNonFinite(std::numeric_limits<double>::quiet_NaN()), host::True16);
  EXPECT_EQ(IsNonFinite(inf), host::True16);
  EXPECT_EQ(IsNonFinite(-inf), host::True16);
  EXPECT_EQ(IsNonFinite(std::numeric_limits<double>::max()), host::False16);
  EXPECT_EQ(IsNonFinite(std::numeric_limits<double>::denorm_min()), host::False16);
  EXPECT_EQ(IsNonFinite(0.0), host::False16);
  EXPECT_EQ(IsNonFinite(-0.0), host::False16);
}

}  // namespace
