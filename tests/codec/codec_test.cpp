// The HART codec on hand-made layouts: exact bytes of each encoding, the
// byte that masked fields share, and the refusals.
#include "tolvis/codec/codec.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using tolvis::codec::FieldLayout;
using tolvis::codec::FrameLayout;

FieldLayout field(std::string variable, std::int32_t code, std::int16_t size, std::size_t offset,
                  std::uint8_t mask = 0) {
  FieldLayout f;
  f.variable = std::move(variable);
  f.type = {code, size};
  f.offset = offset;
  f.mask = mask;
  f.width = mask ? 1 : tolvis::codec::encoded_width(f.type);
  return f;
}

FieldLayout constant(std::int16_t value, std::size_t offset) {
  FieldLayout f;
  f.constant = value;
  f.offset = offset;
  f.width = 1;
  return f;
}

FrameLayout frame(std::vector<FieldLayout> fields) {
  FrameLayout layout;
  for (const auto& f : fields) layout.size = std::max(layout.size, f.offset + f.width);
  layout.fields = std::move(fields);
  return layout;
}

tolvis::codec::ValueSource values(std::map<std::string, host::Value> held) {
  return [held = std::move(held)](const std::string& name) {
    const auto it = held.find(name);
    return it == held.end() ? host::Value() : it->second;
  };
}

std::string hex_of(const FieldLayout& f, const host::Value& v) {
  return protocol::to_hex(tolvis::codec::encode_request(frame({f}), values({{f.variable, v}})));
}

std::string error_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const tolvis::codec::CodecError& e) {
    return e.what();
  }
  return "no error";
}

// Each encoding, its exact bytes, and the value that decoding them gives
// back: the kind a host variable holds.
TEST(Codec, EncodingsByTypeAndTheirRoundTrip) {
  struct Case {
    const char* what;
    FieldLayout field;
    host::Value sent;
    const char* hex;
    host::Value decoded;
  };
  const Case cases[] = {
      {"float 1.0", field("f", host::type_float, 0, 0), host::Value(1.0f), "3F 80 00 00", host::Value(1.0f)},
      {"float from a double", field("f", host::type_float, 0, 0), host::Value(-2.5), "C0 20 00 00", host::Value(-2.5f)},
      {"float from an integer", field("f", host::type_float, 0, 0), host::Value(std::int16_t{3}), "40 40 00 00",
       host::Value(3.0f)},
      {"float from a text", field("f", host::type_float, 0, 0), host::Value("0.5"), "3F 00 00 00", host::Value(0.5f)},
      {"packed ASCII", field("tag", host::type_packed_ascii, 8, 0), host::Value("PT-101"), "41 4B 71 C3 18 20",
       host::Value("PT-101")},
      {"packed ASCII in small letters", field("tag", host::type_packed_ascii, 8, 0), host::Value("pt-101  "),
       "41 4B 71 C3 18 20", host::Value("PT-101")},
      {"date", field("date", host::type_date, 3, 0), host::Value("2024-06-15"), "0F 06 7C", host::Value("2024-06-15")},
      {"unsigned of 3 bytes", field("u", host::type_unsigned, 3, 0), host::Value(std::int32_t{0x01E240}), "01 E2 40",
       host::Value(std::int32_t{0x01E240})},
      {"unsigned of 4 bytes above the 32-bit integer", field("u", host::type_unsigned, 4, 0), host::Value(3141592653.0),
       "BB 40 E6 4D", host::Value(3141592653.0)},
      {"unsigned from a whole double", field("u", host::type_unsigned, 2, 0), host::Value(593.0), "02 51",
       host::Value(std::int32_t{593})},
      {"enumerated from a byte", field("e", host::type_enumerated, 1, 0), host::Value(std::uint8_t{250}), "FA",
       host::Value(std::int32_t{250})},
      {"enumerated of 2 bytes", field("e", host::type_enumerated, 2, 0), host::Value(std::int32_t{3600}), "0E 10",
       host::Value(std::int32_t{3600})},
      {"bit-enumerated", field("b", host::type_bit_enumerated, 1, 0), host::Value(std::int32_t{0x81}), "81",
       host::Value(std::int32_t{0x81})},
      {"index", field("i", host::type_index, 1, 0), host::Value(std::int16_t{164}), "A4",
       host::Value(std::int32_t{164})},
      {"signed integer", field("s", host::type_integer, 2, 0), host::Value(std::int32_t{-2}), "FF FE",
       host::Value(std::int32_t{-2})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hex_of(c.field, c.sent), c.hex);
    auto bytes = tolvis::codec::encode_request(frame({c.field}), values({{c.field.variable, c.sent}}));
    EXPECT_EQ(tolvis::codec::decode_field(c.field, bytes), c.decoded);
  }
}

// hardware_revision (bits 7..3) and physical_signaling_code (bits 2..0) in
// byte 9 of the identity reply; the constant 254 before them.
TEST(Codec, MaskedFieldsShareTheirByteAndAConstantTravelsAsItself) {
  const auto layout = frame({constant(254, 0), field("hardware_revision", host::type_unsigned, 1, 1, 0xF8),
                             field("physical_signaling_code", host::type_enumerated, 1, 1, 0x07),
                             field("device_flags", host::type_bit_enumerated, 1, 2)});
  const auto bytes =
      tolvis::codec::encode_request(layout, values({{"hardware_revision", host::Value(std::int32_t{21})},
                                                    {"physical_signaling_code", host::Value(std::int32_t{5})},
                                                    {"device_flags", host::Value(std::int32_t{0})}}));
  EXPECT_EQ(protocol::to_hex(bytes), "FE AD 00");  // 21 << 3 | 5

  const auto decoded = tolvis::codec::decode_reply(layout, bytes);
  const std::vector<tolvis::codec::FieldValue> expected{{"hardware_revision", host::Value(std::int32_t{21})},
                                                        {"physical_signaling_code", host::Value(std::int32_t{5})},
                                                        {"device_flags", host::Value(std::int32_t{0})}};
  EXPECT_EQ(decoded, expected) << "the constant is checked, not stored";
}

TEST(Codec, RefusesWhatCannotBeSentNamingTheVariable) {
  struct Case {
    const char* what;
    FieldLayout field;
    host::Value value;
    const char* says;
  };
  const Case cases[] = {
      {"no value", field("pressure_damping", host::type_float, 0, 0), host::Value(), "pressure_damping has no value"},
      {"a text that is no number", field("pressure_damping", host::type_float, 0, 0), host::Value("fast"),
       "not a number"},
      {"a float beyond the single range", field("f", host::type_float, 0, 0), host::Value(1e39), "beyond the range"},
      {"too large for its bytes", field("final_assembly_number", host::type_unsigned, 3, 0),
       host::Value(std::int32_t{0x1000000}), "does not fit an unsigned 3-byte field"},
      {"negative unsigned", field("u", host::type_unsigned, 1, 0), host::Value(std::int32_t{-1}), "does not fit"},
      {"a fraction for an integer", field("u", host::type_unsigned, 1, 0), host::Value(1.5f), "not a whole number"},
      {"too wide for its mask", field("hardware_revision", host::type_unsigned, 1, 0, 0xF8),
       host::Value(std::int32_t{32}), "does not fit the bits of mask 248"},
      {"a text too long", field("tag", host::type_packed_ascii, 8, 0), host::Value("PT-101-XYZ"), "tag:"},
      {"a character packed ASCII lacks", field("tag", host::type_packed_ascii, 8, 0), host::Value("A~B"), "tag:"},
      {"a number for a text", field("tag", host::type_packed_ascii, 8, 0), host::Value(std::int32_t{7}), "not a text"},
      {"no date", field("date", host::type_date, 3, 0), host::Value("June 2024"), "date:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto message = error_of([&] { hex_of(c.field, c.value); });
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

TEST(Codec, RefusesRepliesOfAnotherLengthOrWithAWrongConstant) {
  const auto layout = frame({field("response_code", host::type_enumerated, 1, 0),
                             field("device_status", host::type_bit_enumerated, 1, 1), constant(254, 2),
                             field("pressure_damping", host::type_float, 0, 3)});
  const protocol::Bytes good{0, 0, 254, 0x3F, 0x80, 0, 0};
  EXPECT_EQ(tolvis::codec::decode_reply(layout, good).size(), 3u);

  protocol::Bytes short_reply(good.begin(), good.end() - 1);
  EXPECT_EQ(error_of([&] { tolvis::codec::decode_reply(layout, short_reply); }),
            "a reply of 6 data bytes where its layout has 7");
  protocol::Bytes long_reply = good;
  long_reply.push_back(0);
  EXPECT_EQ(error_of([&] { tolvis::codec::decode_reply(layout, long_reply); }),
            "a reply of 8 data bytes where its layout has 7");
  protocol::Bytes wrong_constant = good;
  wrong_constant[2] = 253;
  EXPECT_EQ(error_of([&] { tolvis::codec::decode_reply(layout, wrong_constant); }),
            "byte 2 holds 253 where the constant 254 belongs");
}

}  // namespace
