// The module BinaryShift: logical shifts of 8-, 16- and 32-bit integers and
// a non-finite test of doubles, for method bodies that need them.
#pragma once

#include <cstdint>

#include "host/value.h"

namespace methods::BinaryShift {

// The bits of `value` shifted right (left) by `count` places; a negative
// count shifts the other way, 0 gives `value` back whatever its kind. The
// value's own kind (8-bit unsigned, 16- or 32-bit signed) sets the width and
// the kind of the result; bits shifted out are lost and vacated bits are 0,
// also for negative values. Any other kind fails with host::Error
// (0x80070057, "BinaryShift.RShift" or "BinaryShift.LShift", "wrong data type").
host::Value RShift(const host::Value& value, std::int32_t count);
host::Value LShift(const host::Value& value, std::int32_t count);

// True (-1) when x is NaN or an infinity: its exponent bits are all ones.
host::Bool16 IsNonFinite(double x);

}  // namespace methods::BinaryShift
