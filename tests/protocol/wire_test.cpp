#include <gtest/gtest.h>

#include "protocol/frame.h"
#include "protocol/wire.h"

namespace {

using protocol::Bytes;

TEST(Wire, EncodesValuesAsTheHartLayoutsWriteThem) {
  Bytes packed, date, one, id;
  protocol::put_packed_ascii(packed, "PT-101", 8);
  protocol::put_date(date, {15, 6, 2024});
  protocol::put_float(one, 1.0f);
  protocol::put_unsigned(id, 0x01E240, 3);
  EXPECT_EQ(protocol::to_hex(packed), "41 4B 71 C3 18 20");
  EXPECT_EQ(protocol::to_hex(date), "0F 06 7C");
  EXPECT_EQ(protocol::to_hex(one), "3F 80 00 00");
  EXPECT_EQ(protocol::to_hex(id), "01 E2 40");

  EXPECT_EQ(protocol::get_packed_ascii(packed), "PT-101  ");
  EXPECT_EQ(protocol::get_date(date), (protocol::Date{15, 6, 2024}));
  EXPECT_EQ(protocol::get_float(one), 1.0f);
  EXPECT_EQ(protocol::get_unsigned(id), 0x01E240u);
}

TEST(Wire, RefusesWhatDoesNotFit) {
  Bytes out;
  EXPECT_THROW(protocol::put_unsigned(out, 256, 1), protocol::EncodingError);
  EXPECT_THROW(protocol::put_packed_ascii(out, "NINE CHRS", 8), protocol::EncodingError);
  EXPECT_THROW(protocol::put_packed_ascii(out, "tab\t", 8), protocol::EncodingError);
  EXPECT_THROW(protocol::put_date(out, {31, 13, 2024}), protocol::EncodingError);
  EXPECT_THROW(protocol::get_float(Bytes{1, 2, 3}), protocol::EncodingError);
  EXPECT_TRUE(out.empty()) << "nothing half-written";
  protocol::put_packed_ascii(out, "abc", 4);
  EXPECT_EQ(protocol::get_packed_ascii(out), "ABC ") << "lower case travels as capitals";
  EXPECT_EQ(protocol::parse_date("2024-06-15"), (protocol::Date{15, 6, 2024}));
}

// A date is the whole text in one form; anything more or less is refused,
// and the message says how to write it.
TEST(Wire, DatesParseWholeTextsOnly) {
  struct Case {
    const char* text;
    const char* message_part;
  };
  // clang-format off
  const Case refused[] = {
      {"2025-01-31 junk", "yyyy-mm-dd"},
      {"2025-01-31x", "yyyy-mm-dd"},
      {"2025-1-31", "yyyy-mm-dd"},
      {" 2025-01-31", "yyyy-mm-dd"},
      {"15.06.2024", "2024-06-15"},  // the hint shows the form to use
      {"15/06/2024", "yyyy-mm-dd"},
      {"", "yyyy-mm-dd"},
      {"2025-02-29", "no day of the calendar"},
      {"2024-13-01", "no day of the calendar"},
      {"1899-12-31", "out of range"},
  };
  // clang-format on
  for (const auto& c : refused) {
    try {
      protocol::parse_date(c.text);
      ADD_FAILURE() << "'" << c.text << "' was taken as a date";
    } catch (const protocol::EncodingError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.text << ": " << e.what();
    }
  }
  EXPECT_EQ(protocol::parse_date("2024-02-29"), (protocol::Date{29, 2, 2024})) << "a leap day";
}

TEST(Frame, LongFrameWithCheckByte) {
  protocol::Frame request{protocol::FrameKind::request, protocol::Address::of_device(17, 14, 0x01E240), 1, {}};
  const Bytes bytes = protocol::encode_frame(request);
  // 17 = 0x11 in the low six bits of the first address byte, primary master bit set.
  EXPECT_EQ(protocol::to_hex(bytes), "FF FF FF FF FF 82 91 0E 01 E2 40 01 00 " +
                                         protocol::to_hex(std::vector<std::uint8_t>{
                                             protocol::check_byte(std::span(bytes).subspan(5, bytes.size() - 6))}));
  EXPECT_EQ(bytes.back(), 0x82 ^ 0x91 ^ 0x0E ^ 0x01 ^ 0xE2 ^ 0x40 ^ 0x01 ^ 0x00);

  const auto decoded = protocol::decode_frame(bytes);
  EXPECT_TRUE(decoded.address.same_device(request.address));
  EXPECT_EQ(decoded.command, 1);
  EXPECT_TRUE(decoded.data.empty());

  const Bytes short_frame =
      protocol::encode_frame({protocol::FrameKind::request, protocol::Address::polling(3), 0, {}}, 2);
  EXPECT_EQ(protocol::to_hex(short_frame), "FF FF 02 83 00 00 81");
}

TEST(Frame, DecodingNamesWhatIsWrong) {
  const Bytes good = protocol::encode_frame(
      {protocol::FrameKind::response, protocol::Address::of_device(17, 14, 1), 48, {0x00, 0x40, 0x12, 0x34}});
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  };
  Bytes bad_check = good;
  bad_check.back() ^= 1;
  Bytes truncated(good.begin(), good.end() - 2);
  // The device counts one byte too few, and checks what it sent.
  Bytes count_too_small = good;
  count_too_small[good.size() - 6] -= 1;
  count_too_small.back() = protocol::check_byte(std::span(count_too_small).subspan(5, good.size() - 6));
  Bytes bad_delimiter = good;
  bad_delimiter[5] = 0x8F;
  const Case cases[] = {
      {"check byte", bad_check, "wrong check byte"},
      {"truncated", truncated, "truncated"},
      {"count one too small", count_too_small, "byte count 3 where 4 data bytes precede the frame's check byte"},
      {"delimiter", bad_delimiter, "unknown delimiter"},
      {"no preambles", Bytes(good.begin() + 5, good.end()), "preambles"},
      {"only preambles", Bytes(5, 0xFF), "only preambles"},
  };
  for (const auto& c : cases) {
    try {
      protocol::decode_frame(c.bytes);
      ADD_FAILURE() << c.what << ": decoded";
    } catch (const protocol::FrameError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  // A stray byte after a whole frame is no part of it.
  Bytes stray = good;
  stray.push_back(0x00);
  EXPECT_EQ(protocol::decode_frame(stray).data, (Bytes{0x00, 0x40, 0x12, 0x34}));

  const auto status = protocol::response_status(protocol::decode_frame(good));
  EXPECT_FALSE(status.communication_error);
  EXPECT_EQ(status.device_status, 0x40);
  protocol::Frame comm{protocol::FrameKind::response, {}, 1, {0x88, 0x00}};
  EXPECT_TRUE(protocol::response_status(comm).communication_error);
  EXPECT_EQ(protocol::response_status(comm).code, 0x08);
}

}  // namespace

// Only the low six bits of the manufacturer code travel in a unique address:
// a code above 63 addresses the same device as its low six bits, and the
// reply names the device by those.
TEST(Frame, AManufacturerCodeAbove63TravelsInSixBits) {
  const auto high = protocol::Address::of_device(17 + 64, 14, 0x01E240);
  const auto bytes = protocol::encode_frame({protocol::FrameKind::request, high, 0, {}});
  const auto decoded = protocol::decode_frame(bytes);
  EXPECT_EQ(decoded.address.manufacturer_id, 17);
  EXPECT_TRUE(decoded.address.primary_master);
  EXPECT_TRUE(decoded.address.same_device(protocol::Address::of_device(17, 14, 0x01E240)));
  EXPECT_TRUE(high.same_device(protocol::Address::of_device(17, 14, 0x01E240)));
  EXPECT_FALSE(high.same_device(protocol::Address::of_device(17 + 1, 14, 0x01E240)));
}
