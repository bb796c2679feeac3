/*
 * Converts values to and from the byte forms of a frame's data field: unsigned integers of one to
 * four bytes, floats, packed ASCII texts and three-byte dates. It also parses and formats date
 * texts and makes a hex dump. Each put_ function appends to the caller's Bytes, and each get_
 * function decodes the whole span it is given. Both kinds throw EncodingError when a value or a
 * span does not fit. Floats and packed ASCII are built on the integer pair, and put_date and
 * parse_date share the 1900 to 2155 year range that a one-byte offset allows.
 */
#include "protocol/wire.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

namespace protocol {

void put_unsigned(Bytes& out, std::uint32_t value, std::size_t width) {
  // Only widths of 1 to 4 bytes are accepted, the widths a uint32_t spans.
  if (width == 0 || width > 4) throw EncodingError("integer width " + std::to_string(width) + " not supported");
  // The fit test is skipped at width 4 because shifting a 32-bit value by 32 is undefined, and
  // every value fits there anyway. At width 1, 300 >> 8 is 1, so 300 is refused.
  if (width < 4 && value >> (8 * width))
    throw EncodingError(std::to_string(value) + " does not fit " + std::to_string(width) + " byte(s)");
  // The most significant byte goes first: 300 at width 2 appends 0x01 0x2C as i counts down from
  // width - 1 to 0.
  for (std::size_t i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t get_unsigned(std::span<const std::uint8_t> in) {
  if (in.empty() || in.size() > 4) throw EncodingError("integer width " + std::to_string(in.size()) + " not supported");
  std::uint32_t value = 0;
  // Each byte shifts the earlier ones up by 8, so {0x01, 0x2C} gives 0x012C, which is 300.
  for (auto b : in) value = (value << 8) | b;
  return value;
}

// bit_cast keeps the IEEE 754 bits unchanged, so 1.0f goes out as 3F 80 00 00.
void put_float(Bytes& out, float value) { put_unsigned(out, std::bit_cast<std::uint32_t>(value), 4); }

float get_float(std::span<const std::uint8_t> in) {
  if (in.size() != 4) throw EncodingError("a float takes 4 bytes, not " + std::to_string(in.size()));
  return std::bit_cast<float>(get_unsigned(in));
}

namespace {

// The length of the UTF-8 sequence that starts with `lead`; 1 for a byte
// that starts none.
std::size_t sequence_length(unsigned char lead) {
  // Lead bytes 0xF5 and above are not taken here; they fall through to 1 at the next test.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  // 0xC0, 0xC1 and the continuation bytes 0x80 to 0xBF all count as lone bytes.
  if (lead >= 0xC2) return 2;
  return 1;
}

// The characters of a UTF-8 text, each as its bytes; a byte that is no
// part of a valid sequence stands alone.
std::vector<std::string_view> characters_of(std::string_view text) {
  std::vector<std::string_view> characters;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = sequence_length(static_cast<unsigned char>(text[i]));
    // A sequence cut off by the end of the text shrinks to its lead byte alone.
    if (i + n > text.size()) n = 1;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) n = 1;
    characters.push_back(text.substr(i, n));
    i += n;
  }
  return characters;
}

std::string shown_character(std::string_view character) {
  if (character.size() == 1) {
    const auto c = static_cast<unsigned char>(character[0]);
    // Control bytes and bytes of 0x7F and above are shown in hex, e.g. a lone 0xE9 as "byte 0xE9".
    // A complete multi-byte character is quoted as it is.
    if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", c);
      return std::string("byte ") + hex;
    }
  }
  return "'" + std::string(character) + "'";
}

}  // namespace

void put_packed_ascii(Bytes& out, std::string_view text, std::size_t characters) {
  // Four characters make one 24-bit group of three bytes, so other counts cannot be packed.
  if (characters % 4) throw EncodingError("packed ASCII length must be a multiple of 4");
  const auto typed = characters_of(text);
  // Characters are checked before the length, so an unsendable character is reported even in a
  // text that is also too long.
  for (const auto& character : typed) {
    // Capitalising before the range test lets lower-case letters through, since 'a' to 'z' lie
    // above 0x5F.
    const auto c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(character[0])));
    if (character.size() != 1 || c < 0x20 || c > 0x5F)
      throw EncodingError("character " + shown_character(character) +
                          " cannot be sent as packed ASCII (capitals, digits, blanks and "
                          "!\"#$%&'()*+,-./:;<=>?@[\\]^_ only)");
  }
  if (typed.size() > characters)
    throw EncodingError("text of " + std::to_string(typed.size()) + " characters exceeds " +
                        std::to_string(characters));
  std::uint32_t group = 0;
  for (std::size_t i = 0; i < characters; ++i) {
    // Indexing bytes by character position holds because only single-byte characters passed the
    // check. Positions past the text are padded with blanks.
    unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    c = static_cast<unsigned char>(std::toupper(c));
    // Only the low six bits travel: 'A' (0x41) becomes 0x01, and a blank stays 0x20. "AB" in 4
    // characters packs into 0x042820, sent as 04 28 20.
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
    // The six-bit fields are taken from the top, in the order they were packed. 04 28 20 gives "AB
    // ", with the padding kept.
    for (int k = 3; k >= 0; --k) {
      const auto v = static_cast<char>((group >> (6 * k)) & 0x3F);
      // Fields of 0x20 to 0x3F are already the blank, digits and signs, so they pass as they are.
      text.push_back(static_cast<char>(v < 0x20 ? v + 0x40 : v));  // 0x00-0x1F stand for '@'..'_'
    }
  }
  return text;
}

void put_date(Bytes& out, const Date& date) {
  // The day is checked only against 1 to 31, not against the month. The year must fit one byte as
  // an offset from 1900.
  if (date.day < 1 || date.day > 31 || date.month < 1 || date.month > 12 || date.year < 1900 || date.year > 2155)
    throw EncodingError("date " + format_date(date) + " cannot be sent");
  out.push_back(static_cast<std::uint8_t>(date.day));
  out.push_back(static_cast<std::uint8_t>(date.month));
  // 2025-01-31 goes out as 1F 01 7D.
  out.push_back(static_cast<std::uint8_t>(date.year - 1900));
}

Date get_date(std::span<const std::uint8_t> in) {
  if (in.size() != 3) throw EncodingError("a date takes 3 bytes");
  return Date{in[0], in[1], 1900 + in[2]};
}

namespace {

// The digits text[at, at + count) as a number; nullopt when any is no digit.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  // A range past the end yields nullopt instead of a read out of bounds, so callers may probe
  // before checking the length.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int month, int year) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must lie in 1 to 12; parse_date checks this before calling.
  return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

}  // namespace

Date parse_date(std::string_view text) {
  // Appended rather than "'" + ...: g++ 12 at -O3 warns falsely (-Wrestrict) on the sum.
  std::string quoted(1, '\'');
  // The echoed input is cut to 40 characters with an ellipsis, so messages stay short.
  quoted.append(text.substr(0, 40)).append(text.size() > 40 ? "...'" : "'");
  const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  // Testing the size first keeps text[4] and text[7] in bounds.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !year || !month || !day) {
    // dd.mm.yyyy, as many write it: say how to write it instead.
    const auto d = digits(text, 0, 2), m = digits(text, 3, 2), y = digits(text, 6, 4);
    // "31.01.2025" gets the hint "2025-01-31", rebuilt from the same digits.
    if (text.size() == 10 && text[2] == '.' && text[5] == '.' && d && m && y)
      throw EncodingError("not a date: " + quoted +
                          " (dates are written yyyy-mm-dd: " + std::string(text.substr(6, 4)) + "-" +
                          std::string(text.substr(3, 2)) + "-" + std::string(text.substr(0, 2)) + ")");
    throw EncodingError("not a date: " + quoted + " (dates are written yyyy-mm-dd, e.g. 2025-01-31)");
  }
  const Date date{*day, *month, *year};
  if (date.year < 1900 || date.year > 2155) throw EncodingError("date out of range: " + quoted + " (1900 to 2155)");
  // The month is checked before days_in_month indexes its table. "2023-02-29" is refused, while
  // "2024-02-29" is accepted.
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > days_in_month(date.month, date.year))
    throw EncodingError("not a date: " + quoted + " is no day of the calendar");
  return date;
}

std::string format_date(const Date& date) {
  char buffer[32];
  // Nothing is range-checked, so this also spells the out-of-range dates that put_date reports.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.year, date.month, date.day);
  return buffer;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out.push_back(' ');
    // The high nibble goes first, so 0x4B becomes "4B".
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

}  // namespace protocol
