#include "tolvis/values/equality.h"

#include <optional>
#include <vector>

#include "tolvis/codec/codec.h"

namespace tolvis::values {

namespace {

// The value's bytes as the codec sends them; nullopt when it has none.
std::optional<std::vector<std::uint8_t>> wire_bytes(const codec::VariableType& type, const host::Value& value) {
  try {
    codec::FieldLayout field;
    field.variable = "value";
    field.type = type;
    field.width = codec::encoded_width(type);
    std::vector<std::uint8_t> bytes(field.width, 0);
    codec::encode_field(field, value, bytes);
    return bytes;
  } catch (const codec::CodecError&) {
    return std::nullopt;
  } catch (const codec::LayoutError&) {
    return std::nullopt;
  }
}

}  // namespace

bool same_on_wire(const codec::VariableType& type, const host::Value& a, const host::Value& b) {
  const auto bytes_a = wire_bytes(type, a);
  const auto bytes_b = wire_bytes(type, b);
  if (bytes_a && bytes_b) return *bytes_a == *bytes_b;
  return !bytes_a && !bytes_b && a == b;
}

}  // namespace tolvis::values
