// Text typed by a user, or read from a file, as the host value of a variable
// of a given type and size: the value the codec would decode from the wire.
//
//   FLOAT                 a 32-bit float; beyond the float's range refused
//   DOUBLE                a double
//   INTEGER               a 32-bit integer within the signed field of the size
//   UNSIGNED_INTEGER,
//   ENUMERATED, INDEX,
//   BIT_ENUMERATED        a whole number (decimal or 0x hexadecimal) within the
//                         unsigned field of the size: a 32-bit integer, or a
//                         double above 2147483647, which holds it exactly
//   PACKED_ASCII          the text in capitals, of at most `size` characters
//                         of the packed character set
//   ASCII                 the text, of at most `size` bytes
//   DATE                  "yyyy-mm-dd", a day of the calendar, 1900 to 2155
//
// Numbers may have blanks around them; their decimal mark is the point, or
// under DecimalMark::comma the point or the comma. Enumeration descriptions
// and a variable's minimum and maximum are the model's: the session checks
// them on the value this gives.
#pragma once

#include <string_view>

#include "host/value.h"
#include "tolvis/codec/frame_layout.h"
#include "tolvis/values/text.h"
#include "tolvis/values/value_error.h"

namespace tolvis::values {

// Throws ValueError saying what is wrong with the text ("1e40 is beyond the
// largest 4-byte float, 3.4028235e+38").
host::Value parse_value(const codec::VariableType& type, std::string_view text, DecimalMark mark);

}  // namespace tolvis::values
