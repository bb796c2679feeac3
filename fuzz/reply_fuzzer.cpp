// Replies from a device decoded by a command's layout. The input gives the
// layout first (its fields, laid out as the codec lays out a command's data
// items: in order, masked integer fields sharing a byte) and then the reply's
// data field, so that the fuzzer finds layouts and data together. The seed
// corpus holds the device's own reply layouts.
//
// A field starts with a byte: bit 7 a constant (its value follows), else
// bit 6 masked, bit 3 informational, bits 2..0 the type; then the size, and
// the mask when masked. A byte 0xFF ends the layout.
#include <array>

#include "fuzz/fuzz.h"
#include "tolvis/codec/codec.h"

namespace codec = tolvis::codec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // clang-format off
  static constexpr std::array<std::int32_t, 8> types{
      host::type_float, host::type_integer, host::type_unsigned, host::type_enumerated,
      host::type_bit_enumerated, host::type_index, host::type_packed_ascii, host::type_date};
  // clang-format on
  fuzz::Input input(data, size);
  codec::FrameLayout layout;
  for (int count = 0; count < 64 && !input.empty(); ++count) {
    const auto head = input.byte();
    if (head == 0xFF) break;
    codec::FieldLayout field;
    if (head & 0x80) {
      field.constant = static_cast<std::int16_t>(input.byte());
      field.width = 1;
    } else {
      field.variable = "v" + std::to_string(count);
      field.type = codec::VariableType{types[head & 0x07], static_cast<std::int16_t>(input.byte() % 40)};
      if (head & 0x40) field.mask = input.byte();
      field.info = (head & 0x08) != 0;
      const bool integral = field.type.code != host::type_float && field.type.code != host::type_packed_ascii &&
                            field.type.code != host::type_date;
      if (field.mask != 0 && !integral) return 0;
      try {
        field.width = field.mask != 0 ? 1 : codec::encoded_width(field.type);
      } catch (const codec::LayoutError&) {
        return 0;  // a type the codec refuses to lay out
      }
    }
    layout.fields.push_back(std::move(field));
  }
  layout.size = codec::place_fields(layout.fields);
  try {
    codec::decode_reply(layout, input.rest());
  } catch (const codec::CodecError&) {
  }
  return 0;
}
