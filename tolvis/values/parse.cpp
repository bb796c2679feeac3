#include "tolvis/values/parse.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/format/text.h"
#include "protocol/wire.h"

namespace tolvis::values {

namespace {

using platform::format::trimmed;

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The number's text with a point as its decimal mark. Under the comma either
// mark is taken, but only one: "1.234,5" is refused rather than guessed.
std::string with_point(std::string_view text, DecimalMark mark) {
  const bool has_point = text.find('.') != std::string_view::npos;
  const bool has_comma = text.find(',') != std::string_view::npos;
  if (has_comma && mark == DecimalMark::point)
    throw ValueError(quoted(text) + " is not a number: the decimal mark is the point (0.5)");
  if (has_comma && has_point)
    throw ValueError(quoted(text) + " is not a number: write one decimal mark and no thousands separator");
  std::string out(text);
  std::replace(out.begin(), out.end(), ',', '.');
  return out;
}

// The magnitude of a number whose text reads beyond a type's range: large
// when its exponent or its whole part says so.
bool reads_small(std::string_view text) {
  const auto e = text.find_first_of("eE");
  if (e != std::string_view::npos) return e + 1 < text.size() && text[e + 1] == '-';
  for (const char c : text) {
    if (c == '.') break;
    if (c >= '1' && c <= '9') return false;
  }
  return true;
}

template <class Float>
constexpr const char* float_name() {
  return std::is_same_v<Float, float> ? "4-byte float" : "double";
}

template <class Float>
std::string limit_text(Float limit) {
  char buffer[40];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, limit);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

// A finite number of the type, rounded to its nearest; the message says
// which limit a number beyond the type's range breaks.
template <class Float>
Float parse_float(std::string_view text, DecimalMark mark) {
  const std::string_view shown = trimmed(text);
  if (shown.empty()) throw ValueError("no number given");
  std::string number = with_point(shown, mark);
  if (number.front() == '+') number.erase(0, 1);
  // from_chars would take "nan", "inf" and, after the '+', a second sign.
  const bool starts_well = !number.empty() && (std::isdigit(static_cast<unsigned char>(number.front())) ||
                                               number.front() == '.' ||
                                               (number.front() == '-' && shown.front() != '+'));
  Float value{};
  const char* last = number.data() + number.size();
  const auto [end, error] = std::from_chars(number.data(), last, value, std::chars_format::general);
  if (!starts_well || end != last || (error != std::errc() && error != std::errc::result_out_of_range))
    throw ValueError(quoted(shown) + " is not a number");
  if (error == std::errc::result_out_of_range) {
    if (reads_small(number))
      throw ValueError(std::string(shown) + " is closer to 0 than the smallest " + float_name<Float>() + ", " +
                       limit_text(std::numeric_limits<Float>::denorm_min()));
    throw ValueError(std::string(shown) + " is beyond the largest " + float_name<Float>() + ", " +
                     (number.front() == '-' ? "-" : "") + limit_text(std::numeric_limits<Float>::max()));
  }
  if (!std::isfinite(value)) throw ValueError(quoted(shown) + " is not a finite number");
  return value;
}

struct IntegerRange {
  std::int64_t low;
  std::int64_t high;
};

IntegerRange range_of(const codec::VariableType& type, int size) {
  const unsigned bits = 8u * static_cast<unsigned>(size);
  if (type.code == host::type_integer) {
    const std::int64_t high =
        bits >= 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << (bits - 1)) - 1;
    return {-high - 1, high};
  }
  return {0, bits >= 63 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t{1} << bits) - 1};
}

constexpr std::int64_t exact_in_double = std::int64_t{1} << 53;

// Unsigned values that do not fit the 32-bit integer travel as doubles,
// which hold every value of a 4-byte field exactly (as the codec decodes them).
host::Value integer_value(std::int64_t number) {
  if (number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max())
    return host::Value(static_cast<std::int32_t>(number));
  return host::Value(static_cast<double>(number));
}

host::Value parse_integer(const codec::VariableType& type, std::string_view text) {
  const std::string_view shown = trimmed(text);
  if (shown.empty()) throw ValueError("no number given");
  std::string_view digits = shown;
  if (digits.front() == '+') digits.remove_prefix(1);
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  const int size = std::clamp<int>(type.size, 1, 8);
  const auto full = range_of(type, size);
  // Beyond 2^53 a double (how wide whole numbers travel) drops digits: a
  // wider field takes only what arrives on the wire as typed.
  const IntegerRange range{std::max(full.low, -exact_in_double), std::min(full.high, exact_in_double)};
  const std::string field = std::to_string(size) + "-byte " + (type.code == host::type_integer ? "signed" : "unsigned") +
                            " field (" + std::to_string(range.low) + " to " + std::to_string(range.high) +
                            (range.high < full.high ? ", the whole numbers a double holds exactly)" : ")");
  std::int64_t number = 0;
  const char* last = digits.data() + digits.size();
  const auto [end, error] = std::from_chars(digits.data(), last, number, base);
  // from_chars takes a '-' where no sign belongs any more: "+-5", "0x-5".
  const bool second_sign = !digits.empty() && digits.front() == '-' && digits.data() != shown.data();
  if (digits.empty() || second_sign || end != last ||
      (error != std::errc() && error != std::errc::result_out_of_range)) {
    bool is_number = true;
    try {
      parse_float<double>(shown, DecimalMark::comma);
    } catch (const ValueError&) {
      is_number = false;
    }
    throw ValueError(quoted(shown) + (is_number ? " is not a whole number" : " is not a number"));
  }
  if (error == std::errc::result_out_of_range || number < range.low || number > range.high)
    throw ValueError(std::string(shown) + " is beyond the " + field);
  return integer_value(number);
}

host::Value parse_packed(const codec::VariableType& type, std::string_view text) {
  std::string upper(text);
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  try {
    protocol::Bytes scratch;
    protocol::put_packed_ascii(scratch, upper, static_cast<std::size_t>(std::max<int>(type.size, 0)));
  } catch (const protocol::EncodingError& e) {
    throw ValueError(e.what());
  }
  return host::Value(upper);
}

host::Value parse_ascii(const codec::VariableType& type, std::string_view text) {
  if (type.size > 0 && text.size() > static_cast<std::size_t>(type.size))
    throw ValueError(quoted(text) + " is " + std::to_string(text.size()) + " characters long; the field holds " +
                     std::to_string(type.size));
  return host::Value(std::string(text));
}

// protocol::parse_date checks the calendar (leap years included).
host::Value parse_date(std::string_view text) {
  try {
    return host::Value(protocol::format_date(protocol::parse_date(trimmed(text))));
  } catch (const protocol::EncodingError& e) {
    throw ValueError(e.what());
  }
}

}  // namespace

host::Value parse_value(const codec::VariableType& type, std::string_view text, DecimalMark mark) {
  switch (type.code) {
    case host::type_float: return host::Value(parse_float<float>(text, mark));
    case host::type_double: return host::Value(parse_float<double>(text, mark));
    case host::type_integer:
    case host::type_unsigned:
    case host::type_enumerated:
    case host::type_bit_enumerated:
    case host::type_index: return parse_integer(type, text);
    case host::type_packed_ascii: return parse_packed(type, text);
    case host::type_ascii: return parse_ascii(type, text);
    case host::type_date: return parse_date(text);
    default: throw ValueError("values of type code " + std::to_string(type.code) + " cannot be entered");
  }
}

}  // namespace tolvis::values
