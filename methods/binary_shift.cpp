/*
 * Provides shift helpers and a non-finite test for host values. RShift and LShift both go through
 * shift. shift turns a negative count into a shift the other way, returns the value unchanged for
 * a count of zero, and otherwise shifts uint8, int16 and int32 values as unsigned bit patterns of
 * their own width. Any other value kind makes it throw E_INVALIDARG. IsNonFinite reads the
 * exponent bits of an IEEE-754 double.
 */
#include "methods/binary_shift.h"

#include <bit>
#include <cstring>

#include "host/error.h"

namespace methods::BinaryShift {

namespace {

enum class Direction { right, left };

// A two's-complement pattern shifted logically within its own width.
template <class Unsigned>
Unsigned shifted(Unsigned pattern, std::int64_t count, Direction direction) {
  constexpr int width = sizeof(Unsigned) * 8;
  // A count of the full width or more gives 0; for example, an int16 shifted by 16 gives 0. The
  // built-in shift would be undefined for such counts.
  if (count >= width) return 0;
  const auto n = static_cast<int>(count);
  // A uint8 is promoted to int before the shift, and the cast cuts it back: 0x81 shifted left by 1
  // gives 0x102, which is stored as 0x02.
  return static_cast<Unsigned>(direction == Direction::right ? pattern >> n : pattern << n);
}

// The count is taken 64 bits wide so that negating the most negative count
// cannot overflow.
host::Value shift(const host::Value& value, std::int64_t count, Direction direction) {
  // For example, RShift(v, -3) becomes a left shift by 3.
  if (count < 0) return shift(value, -count, direction == Direction::right ? Direction::left : Direction::right);
  // As a result, a zero count never throws, even for a value kind that no case below accepts.
  if (count == 0) return value;  // before the kind is looked at
  switch (value.type()) {
    case host::ValueType::uint8: return host::Value(shifted<std::uint8_t>(value.as_uint8(), count, direction));
    case host::ValueType::int16:
      // The shift is logical, so the sign is not extended: int16 -1 (0xFFFF) shifted right by 4
      // gives 0x0FFF, which is 4095.
      return host::Value(std::bit_cast<std::int16_t>(
          shifted<std::uint16_t>(std::bit_cast<std::uint16_t>(value.as_int16()), count, direction)));
    case host::ValueType::int32:
      return host::Value(std::bit_cast<std::int32_t>(
          shifted<std::uint32_t>(std::bit_cast<std::uint32_t>(value.as_int32()), count, direction)));
    default:
      throw host::Error(host::E_INVALIDARG, direction == Direction::right ? "BinaryShift.RShift" : "BinaryShift.LShift",
                        "wrong data type");
  }
}

}  // namespace

host::Value RShift(const host::Value& value, std::int32_t count) { return shift(value, count, Direction::right); }
host::Value LShift(const host::Value& value, std::int32_t count) { return shift(value, count, Direction::left); }

host::Bool16 IsNonFinite(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  const auto high_word = static_cast<std::uint32_t>(bits >> 32);
  // Bits 20 to 30 of the high word are the 11 exponent bits, and an all-ones exponent means
  // infinity or NaN. For 1.0 the high word is 0x3FF00000, so the exponent is 0x3FF and the result
  // is false.
  return host::Bool16::from(((high_word >> 20) & 0x7FF) == 0x7FF);
}

}  // namespace methods::BinaryShift
