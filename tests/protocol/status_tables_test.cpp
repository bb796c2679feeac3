// The value tables of protocol/: each constant beside its text. The codes
// are written here again, from the standards, so that a row whose code or
// text drifts, or a row lost or added, fails a check.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/hart_ip.h"

namespace {

using protocol::ValueText;

// HART-IP status codes (the message status table of the HART-IP standard),
// in ascending order.
const std::vector<std::uint8_t> hart_ip_status_codes = {0, 2, 5, 8, 9, 14, 15, 16, 17, 18, 32, 33, 34, 64};

// Communication error bits of the first status byte, highest first (0x04 and
// 0x01 are reserved, 0x80 marks the byte).
const std::vector<std::uint8_t> comm_error_bits = {0x40, 0x20, 0x10, 0x08, 0x02};

template <std::size_t N>
std::vector<std::uint8_t> values_of(const ValueText (&table)[N]) {
  std::vector<std::uint8_t> out;
  for (const auto& row : table) out.push_back(row.value);
  return out;
}

TEST(HartIpStatus, EveryRowHasItsCodeAndItsText) {
  std::size_t visited = 0;
  for (const auto& row : protocol::hart_ip::status_table) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(protocol::hart_ip::status_text(row.value), row.text);
    EXPECT_FALSE(row.text.empty());
    EXPECT_NE(row.text.substr(0, 7), "status ") << "a text that reads like the fallback";
    ++visited;
  }
  EXPECT_EQ(visited, hart_ip_status_codes.size());
  EXPECT_EQ(values_of(protocol::hart_ip::status_table), hart_ip_status_codes);
}

TEST(HartIpStatus, NamedConstantsHaveTheStandardCodes) {
  namespace status = protocol::hart_ip::status;
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {
      {status::success, 0},           {status::invalid_selection, 2},  {status::too_few_bytes, 5},
      {status::nearest_value, 8},     {status::security_not_ready, 9},   {status::version_unsupported, 14}, {status::sessions_exhausted, 15},
      {status::session_exists, 16},   {status::no_session, 17},        {status::message_too_long, 18},
      {status::device_silent, 32},    {status::wrong_address, 33},     {status::malformed_pdu, 34},
      {status::unknown_message, 64},
  };
  for (const auto& [constant, code] : cases) EXPECT_EQ(constant, code);
  EXPECT_EQ(std::size(cases), hart_ip_status_codes.size());
}

TEST(HartIpStatus, CodesOutsideTheTableAreNamedByNumber) {
  const std::set<std::uint8_t> listed(hart_ip_status_codes.begin(), hart_ip_status_codes.end());
  std::size_t known = 0;
  for (int code = 0; code <= 255; ++code) {
    const auto text = protocol::hart_ip::status_text(static_cast<std::uint8_t>(code));
    if (listed.count(static_cast<std::uint8_t>(code))) {
      ++known;
      EXPECT_NE(text, "status " + std::to_string(code));
    } else {
      EXPECT_EQ(text, "status " + std::to_string(code));
    }
  }
  EXPECT_EQ(known, hart_ip_status_codes.size());
  EXPECT_EQ(protocol::hart_ip::status_text(17), "no session open");
}

TEST(CommError, EveryRowHasItsBitAndItsText) {
  std::size_t visited = 0;
  for (const auto& row : protocol::comm_error_table) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(protocol::comm_error_text(row.value), row.text);
    EXPECT_EQ(protocol::comm_error_text(static_cast<std::uint8_t>(protocol::comm_error::flag | row.value)), row.text);
    ++visited;
  }
  EXPECT_EQ(visited, comm_error_bits.size());
  EXPECT_EQ(values_of(protocol::comm_error_table), comm_error_bits);
}

TEST(CommError, TextsOfSeveralBits) {
  namespace ce = protocol::comm_error;
  const std::pair<std::uint8_t, const char*> cases[] = {
      {ce::flag, "unspecified"},
      {0x80 | 0x04 | 0x01, "unspecified"},  // reserved bits only
      {ce::flag | ce::vertical_parity | ce::framing, "vertical parity error, framing error"},
      {0xFF, "vertical parity error, overrun error, framing error, longitudinal parity error, buffer overflow"},
      {ce::buffer_overflow, "buffer overflow"},
  };
  for (const auto& [bits, text] : cases) EXPECT_EQ(protocol::comm_error_text(bits), text) << int(bits);
  EXPECT_EQ(ce::flag, 0x80);
}

}  // namespace
