// HART data encodings: how values travel in the data field of a frame.
//
// Integers are unsigned big-endian of their width, floats IEEE 754 single
// precision most significant byte first, texts HART packed ASCII (four 6-bit
// characters in three bytes), dates day, month, year - 1900.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

// A field that does not fit its bytes, or bytes that do not hold a field.
class EncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Bytes = std::vector<std::uint8_t>;

void put_unsigned(Bytes& out, std::uint32_t value, std::size_t width);
std::uint32_t get_unsigned(std::span<const std::uint8_t> in);

void put_float(Bytes& out, float value);
float get_float(std::span<const std::uint8_t> in);

// Packed ASCII of `characters` characters (a multiple of 4) in 3/4 as many
// bytes. Lower-case letters are sent as capitals; shorter texts are padded
// with blanks; characters outside 0x20..0x5F are refused.
void put_packed_ascii(Bytes& out, std::string_view text, std::size_t characters);
std::string get_packed_ascii(std::span<const std::uint8_t> in);
constexpr std::size_t packed_width(std::size_t characters) { return characters * 3 / 4; }

struct Date {
  int day = 1;
  int month = 1;
  int year = 1900;  // 1900 to 2155
  friend bool operator==(const Date&, const Date&) = default;
};
void put_date(Bytes& out, const Date& date);
Date get_date(std::span<const std::uint8_t> in);
// Exactly "yyyy-mm-dd", a day that the month has, years 1900 to 2155;
// throws EncodingError otherwise, with how to write it.
Date parse_date(std::string_view text);
std::string format_date(const Date& date);  // "yyyy-mm-dd"

std::string to_hex(std::span<const std::uint8_t> bytes);  // "41 4B 71"

}  // namespace protocol
