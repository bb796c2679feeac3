// The data field of a HART frame, encoded from the host's variables and
// decoded into them, by the layout of a command's request or reply.
//
// Encoding (most significant byte first throughout):
//   FLOAT                 IEEE 754 single precision, 4 bytes
//   UNSIGNED_INTEGER,
//   ENUMERATED,
//   BIT_ENUMERATED, INDEX  unsigned big-endian of the variable's size
//   INTEGER               two's complement of the variable's size
//   PACKED_ASCII          four 6-bit characters in three bytes, blank-padded
//   DATE                  day, month, year - 1900
//   masked items          the value shifted into the bits of its mask, the
//                         items of one byte OR-ed together
//   constants             the constant's byte
//
// What a decoded value holds, as the host's variables keep it:
//   FLOAT                 a 32-bit float
//   integer kinds         a 32-bit integer; an unsigned value above
//                         2147483647 (only 4-byte and wider fields) a double,
//                         which holds it exactly
//   PACKED_ASCII          the text, trailing blanks (the padding) removed
//   DATE                  the text "yyyy-mm-dd"
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/value.h"
#include "protocol/wire.h"
#include "tolvis/codec/frame_layout.h"

namespace tolvis::codec {

// A value that cannot be encoded (missing, of the wrong kind, out of the
// field's range) or a data field that does not fit its layout. The message
// names the variable or the field.
class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value the host holds for a variable; empty when it holds none.
using ValueSource = std::function<host::Value(const std::string& variable)>;

struct FieldValue {
  std::string variable;
  host::Value value;
  friend bool operator==(const FieldValue&, const FieldValue&) = default;
};

// The request's data field. Every variable item needs a value: an empty one
// is refused (naming the variable), never sent as 0.
protocol::Bytes encode_request(const FrameLayout& request, const ValueSource& values);

// The reply's values, one per variable item in list order (the status bytes
// first). Refuses a data field whose length is not the layout's, and a
// constant item whose byte is not the constant.
std::vector<FieldValue> decode_reply(const FrameLayout& reply, std::span<const std::uint8_t> data);

// One field into / out of a data field of the layout's size.
void encode_field(const FieldLayout& field, const host::Value& value, std::span<std::uint8_t> data);
host::Value decode_field(const FieldLayout& field, std::span<const std::uint8_t> data);

}  // namespace tolvis::codec
