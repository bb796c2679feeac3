// Text typed by a user or read from a dataset, parsed by a variable's type
// and size. The first byte picks the type (bits 2..0) and the decimal mark
// (bit 3), the second the size; the rest is the text.
//
// Beyond not crashing: a value the parser gives encodes on the wire (where
// the type has an encoding), and its text for machines parses back to a value
// with the same bytes.
#include <array>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz.h"
#include "tolvis/codec/frame_layout.h"
#include "tolvis/values/equality.h"
#include "tolvis/values/parse.h"
#include "tolvis/values/text.h"

namespace values = tolvis::values;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // clang-format off
  static constexpr std::array<std::int32_t, 8> types{
      host::type_float, host::type_double, host::type_integer, host::type_unsigned,
      host::type_enumerated, host::type_packed_ascii, host::type_ascii, host::type_date};
  // clang-format on
  fuzz::Input input(data, size);
  const auto head = input.byte();
  const tolvis::codec::VariableType type{types[head & 0x07], static_cast<std::int16_t>(input.byte() % 40)};
  const auto mark = (head & 0x08) ? values::DecimalMark::comma : values::DecimalMark::point;
  const auto rest = input.rest();
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  host::Value value;
  try {
    value = values::parse_value(type, text, mark);
  } catch (const values::ValueError&) {
    return 0;
  }
  bool encodable = true;
  try {
    tolvis::codec::encoded_width(type);
  } catch (const tolvis::codec::LayoutError&) {
    encodable = false;
  }
  if (encodable && !values::same_on_wire(type, value, value)) std::abort();  // parsed, yet not sendable
  if (type.code == host::type_ascii) return 0;  // a text is kept as typed, blanks and all
  const auto again = values::parse_value(type, values::text_for_machines(value), values::DecimalMark::point);
  if (!values::same_on_wire(type, value, again)) std::abort();
  return 0;
}
