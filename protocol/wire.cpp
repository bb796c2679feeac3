#include "protocol/wire.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace protocol {

void put_unsigned(Bytes& out, std::uint32_t value, std::size_t width) {
  if (width == 0 || width > 4) throw EncodingError("integer width " + std::to_string(width) + " not supported");
  if (width < 4 && value >> (8 * width))
    throw EncodingError(std::to_string(value) + " does not fit " + std::to_string(width) + " byte(s)");
  for (std::size_t i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t get_unsigned(std::span<const std::uint8_t> in) {
  if (in.empty() || in.size() > 4) throw EncodingError("integer width " + std::to_string(in.size()) + " not supported");
  std::uint32_t value = 0;
  for (auto b : in) value = (value << 8) | b;
  return value;
}

void put_float(Bytes& out, float value) { put_unsigned(out, std::bit_cast<std::uint32_t>(value), 4); }

float get_float(std::span<const std::uint8_t> in) {
  if (in.size() != 4) throw EncodingError("a float takes 4 bytes, not " + std::to_string(in.size()));
  return std::bit_cast<float>(get_unsigned(in));
}

void put_packed_ascii(Bytes& out, std::string_view text, std::size_t characters) {
  if (characters % 4) throw EncodingError("packed ASCII length must be a multiple of 4");
  if (text.size() > characters)
    throw EncodingError("text of " + std::to_string(text.size()) + " characters exceeds " + std::to_string(characters));
  std::uint32_t group = 0;
  for (std::size_t i = 0; i < characters; ++i) {
    unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    c = static_cast<unsigned char>(std::toupper(c));
    if (c < 0x20 || c > 0x5F)
      throw EncodingError(std::string("character '") + static_cast<char>(c) + "' cannot be sent as packed ASCII");
    group = (group << 6) | (c & 0x3Fu);
    if (i % 4 == 3) {
      put_unsigned(out, group, 3);
      group = 0;
    }
  }
}

std::string get_packed_ascii(std::span<const std::uint8_t> in) {
  if (in.size() % 3) throw EncodingError("packed ASCII takes a multiple of 3 bytes");
  std::string text;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    const std::uint32_t group = get_unsigned(in.subspan(i, 3));
    for (int k = 3; k >= 0; --k) {
      const auto v = static_cast<char>((group >> (6 * k)) & 0x3F);
      text.push_back(static_cast<char>(v < 0x20 ? v + 0x40 : v));  // 0x00-0x1F stand for '@'..'_'
    }
  }
  return text;
}

void put_date(Bytes& out, const Date& date) {
  if (date.day < 1 || date.day > 31 || date.month < 1 || date.month > 12 || date.year < 1900 || date.year > 2155)
    throw EncodingError("date " + format_date(date) + " cannot be sent");
  out.push_back(static_cast<std::uint8_t>(date.day));
  out.push_back(static_cast<std::uint8_t>(date.month));
  out.push_back(static_cast<std::uint8_t>(date.year - 1900));
}

Date get_date(std::span<const std::uint8_t> in) {
  if (in.size() != 3) throw EncodingError("a date takes 3 bytes");
  return Date{in[0], in[1], 1900 + in[2]};
}

Date parse_date(std::string_view text) {
  int a = 0, b = 0, c = 0;
  char s1 = 0, s2 = 0;
  char buffer[32] = {};
  if (text.size() >= sizeof buffer) throw EncodingError("not a date: " + std::string(text));
  std::memcpy(buffer, text.data(), text.size());
  if (std::sscanf(buffer, "%d%c%d%c%d", &a, &s1, &b, &s2, &c) != 5 || s1 != s2)
    throw EncodingError("not a date (use yyyy-mm-dd): " + std::string(text));
  Date date = s1 == '-'   ? Date{c, b, a}
              : s1 == '.' ? Date{a, b, c}
                          : throw EncodingError("not a date: " + std::string(text));
  if (date.day < 1 || date.day > 31 || date.month < 1 || date.month > 12 || date.year < 1900 || date.year > 2155)
    throw EncodingError("date out of range: " + std::string(text));
  return date;
}

std::string format_date(const Date& date) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
  return buffer;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out.push_back(' ');
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

}  // namespace protocol
