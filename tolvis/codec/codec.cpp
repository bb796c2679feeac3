#include "tolvis/codec/codec.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "platform/format/text.h"

namespace tolvis::codec {

namespace {

std::string field_name(const FieldLayout& field) {
  if (field.is_constant()) return "the constant at byte " + std::to_string(field.offset);
  return field.variable;
}

using platform::format::trimmed;

bool is_signed(const FieldLayout& field) { return field.type.code == host::type_integer; }

// The whole number a value stands for; a fraction or a text that is no number
// is refused.
std::int64_t whole_number(const FieldLayout& field, const host::Value& value) {
  if (value.is_integer()) return value.to_integer();
  if (value.type() == host::ValueType::float32 || value.type() == host::ValueType::float64) {
    const double number = value.to_number();
    // Doubles at or beyond 2^63 do not convert; no HART field is that wide.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) >= 9.2e18)
      throw CodecError(field.variable + ": " + value.describe() + " is not a whole number");
    return static_cast<std::int64_t>(number);
  }
  if (value.type() == host::ValueType::text) {
    const auto text = trimmed(value.as_text());
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
      throw CodecError(field.variable + ": \"" + value.as_text() + "\" is not a whole number");
    return number;
  }
  throw CodecError(field.variable + ": " + value.describe() + " is not a number");
}

float float_number(const FieldLayout& field, const host::Value& value) {
  double number = 0;
  if (value.is_numeric()) {
    number = value.to_number();
  } else if (value.type() == host::ValueType::text) {
    const auto text = trimmed(value.as_text());
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
      throw CodecError(field.variable + ": \"" + value.as_text() + "\" is not a number");
  } else {
    throw CodecError(field.variable + ": " + value.describe() + " is not a number");
  }
  // NaN travels (a device may answer it); a finite number beyond the single
  // range would silently become infinity.
  if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max())
    throw CodecError(field.variable + ": " + std::to_string(number) + " is beyond the range of a 4-byte float");
  return static_cast<float>(number);
}

const std::string& text_of(const FieldLayout& field, const host::Value& value) {
  if (value.type() != host::ValueType::text)
    throw CodecError(field.variable + ": " + value.describe() + " is not a text");
  return value.as_text();
}

void put_big_endian(std::span<std::uint8_t> out, std::uint64_t value) {
  for (std::size_t i = out.size(); i-- > 0; value >>= 8) out[i] = static_cast<std::uint8_t>(value);
}

std::uint64_t get_big_endian(std::span<const std::uint8_t> in) {
  std::uint64_t value = 0;
  for (auto b : in) value = (value << 8) | b;
  return value;
}

void encode_integer(const FieldLayout& field, const host::Value& value, std::span<std::uint8_t> out) {
  const std::int64_t number = whole_number(field, value);
  const unsigned bits = static_cast<unsigned>(8 * field.width);
  if (is_signed(field)) {
    const std::int64_t high =
        bits >= 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (bits - 1)) - 1;
    const std::int64_t low = -high - 1;
    if (number < low || number > high)
      throw CodecError(field.variable + ": " + std::to_string(number) + " does not fit a signed " +
                       std::to_string(field.width) + "-byte field");
  } else {
    const std::uint64_t high = bits >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
    if (number < 0 || static_cast<std::uint64_t>(number) > high)
      throw CodecError(field.variable + ": " + std::to_string(number) + " does not fit an unsigned " +
                       std::to_string(field.width) + "-byte field (0 to " + std::to_string(high) + ")");
  }
  put_big_endian(out, static_cast<std::uint64_t>(number));
}

void encode_masked(const FieldLayout& field, const host::Value& value, std::uint8_t& byte) {
  const std::int64_t number = whole_number(field, value);
  const int shift = std::countr_zero(field.mask);
  const std::int64_t high = field.mask >> shift;
  const auto bits = static_cast<std::uint64_t>(number) << shift;
  if (number < 0 || number > high || (bits & ~std::uint64_t{field.mask}) != 0)
    throw CodecError(field.variable + ": " + std::to_string(number) + " does not fit the bits of mask " +
                     std::to_string(field.mask));
  byte = static_cast<std::uint8_t>(byte | bits);
}

host::Value integer_value(const FieldLayout& field, std::uint64_t raw) {
  if (is_signed(field) && field.width < 8) {
    const unsigned bits = static_cast<unsigned>(8 * field.width);
    const auto sign = std::uint64_t{1} << (bits - 1);
    const auto number = static_cast<std::int64_t>(raw ^ sign) - static_cast<std::int64_t>(sign);
    if (number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max())
      return host::Value(static_cast<std::int32_t>(number));
    return host::Value(static_cast<double>(number));
  }
  if (raw <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    return host::Value(static_cast<std::int32_t>(raw));
  return host::Value(static_cast<double>(raw));
}

}  // namespace

void encode_field(const FieldLayout& field, const host::Value& value, std::span<std::uint8_t> data) {
  if (field.offset + field.width > data.size())
    throw CodecError(field_name(field) + ": field beyond the data field of " + std::to_string(data.size()) + " bytes");
  const auto out = data.subspan(field.offset, field.width);
  if (field.is_constant()) {
    out[0] = static_cast<std::uint8_t>(*field.constant);
    return;
  }
  if (value.is_empty()) throw CodecError(field.variable + " has no value to send");
  if (field.mask != 0) return encode_masked(field, value, out[0]);
  try {
    switch (field.type.code) {
      case host::type_float: {
        protocol::Bytes bytes;
        protocol::put_float(bytes, float_number(field, value));
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return;
      }
      case host::type_packed_ascii: {
        protocol::Bytes bytes;
        protocol::put_packed_ascii(bytes, text_of(field, value), static_cast<std::size_t>(field.type.size));
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return;
      }
      case host::type_date: {
        protocol::Bytes bytes;
        protocol::put_date(bytes, protocol::parse_date(text_of(field, value)));
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return;
      }
      default: return encode_integer(field, value, out);
    }
  } catch (const protocol::EncodingError& e) {
    throw CodecError(field.variable + ": " + e.what());
  }
}

host::Value decode_field(const FieldLayout& field, std::span<const std::uint8_t> data) {
  if (field.offset + field.width > data.size())
    throw CodecError(field_name(field) + ": field beyond the data field of " + std::to_string(data.size()) + " bytes");
  const auto in = data.subspan(field.offset, field.width);
  if (field.is_constant()) return host::Value(static_cast<std::int32_t>(in[0]));
  if (field.mask != 0)
    return host::Value(static_cast<std::int32_t>((in[0] & field.mask) >> std::countr_zero(field.mask)));
  switch (field.type.code) {
    case host::type_float: return host::Value(protocol::get_float(in));
    case host::type_packed_ascii: {
      const std::string text = protocol::get_packed_ascii(in);
      return host::Value(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    case host::type_date: return host::Value(protocol::format_date(protocol::get_date(in)));
    default: return integer_value(field, get_big_endian(in));
  }
}

protocol::Bytes encode_request(const FrameLayout& request, const ValueSource& values) {
  protocol::Bytes data(request.size, 0);
  for (const auto& field : request.fields)
    encode_field(field, field.is_constant() ? host::Value() : values(field.variable), data);
  return data;
}

std::vector<FieldValue> decode_reply(const FrameLayout& reply, std::span<const std::uint8_t> data) {
  if (data.size() != reply.size)
    throw CodecError("a reply of " + std::to_string(data.size()) + " data bytes where its layout has " +
                     std::to_string(reply.size));
  std::vector<FieldValue> out;
  for (const auto& field : reply.fields) {
    const host::Value value = decode_field(field, data);
    if (field.is_constant()) {
      if (value.to_integer() != *field.constant)
        throw CodecError("byte " + std::to_string(field.offset) + " holds " + std::to_string(value.to_integer()) +
                         " where the constant " + std::to_string(*field.constant) + " belongs");
      continue;
    }
    out.push_back({field.variable, value});
  }
  return out;
}

}  // namespace tolvis::codec
