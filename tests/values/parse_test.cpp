// Text into a value by the variable's type and size: both decimal marks where
// the language writes a comma, and errors that say which limit was broken.
#include <gtest/gtest.h>

#include <string>

#include "tolvis/values/parse.h"

namespace {

using namespace tolvis::values;
using tolvis::codec::VariableType;

constexpr VariableType float4{host::type_float, 4};
constexpr VariableType double8{host::type_double, 8};
constexpr VariableType signed2{host::type_integer, 2};
constexpr VariableType unsigned1{host::type_unsigned, 1};
constexpr VariableType unsigned4{host::type_unsigned, 4};
constexpr VariableType unsigned8{host::type_unsigned, 8};
constexpr VariableType enum1{host::type_enumerated, 1};
constexpr VariableType packed8{host::type_packed_ascii, 8};
constexpr VariableType date3{host::type_date, 3};

TEST(ParseValue, NumbersWithEitherDecimalMarkWhereTheLanguageWritesAComma) {
  struct Case {
    VariableType type;
    const char* text;
    DecimalMark mark;
    host::Value value;
  };
  const Case cases[] = {
      {float4, "0.4", DecimalMark::point, 0.4f},
      {float4, "0.4", DecimalMark::comma, 0.4f},
      {float4, "0,4", DecimalMark::comma, 0.4f},
      {float4, " -1,25 ", DecimalMark::comma, -1.25f},
      {float4, "+2.5", DecimalMark::point, 2.5f},
      {float4, "1e3", DecimalMark::point, 1000.0f},
      {float4, "0.4000000059604645", DecimalMark::point, 0.4f},
      {float4, "3.4028235e38", DecimalMark::point, 3.4028235e38f},  // the largest float itself
      {float4, "1e-45", DecimalMark::point, 1e-45f},                // the smallest
      {double8, "0,1", DecimalMark::comma, 0.1},
      {signed2, "-32768", DecimalMark::point, std::int32_t{-32768}},
      {unsigned1, "0xFF", DecimalMark::point, std::int32_t{255}},
      {unsigned4, "4294967295", DecimalMark::point, 4294967295.0},  // beyond the 32-bit integer: a double
      {unsigned8, "9007199254740992", DecimalMark::point, 9007199254740992.0},  // 2^53, still exact
      {enum1, "7", DecimalMark::comma, std::int32_t{7}},
      {packed8, "pt-101", DecimalMark::point, host::Value("PT-101")},
      {date3, "2024-02-29", DecimalMark::point, host::Value("2024-02-29")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_value(c.type, c.text, c.mark), c.value) << c.text;
}

TEST(ParseValue, ErrorsSayWhatIsWrongAndWhichLimit) {
  struct Case {
    VariableType type;
    const char* text;
    DecimalMark mark;
    const char* message;
  };
  const Case cases[] = {
      {float4, "1e40", DecimalMark::point, "1e40 is beyond the largest 4-byte float, 3.4028235e+38"},
      {float4, "-1e40", DecimalMark::point, "-1e40 is beyond the largest 4-byte float, -3.4028235e+38"},
      {float4, "1e-50", DecimalMark::point, "1e-50 is closer to 0 than the smallest 4-byte float, 1e-45"},
      {double8, "1e400", DecimalMark::point, "1e400 is beyond the largest double, 1.7976931348623157e+308"},
      {float4, "0,4", DecimalMark::point, "\"0,4\" is not a number: the decimal mark is the point (0.5)"},
      {float4, "1.234,5", DecimalMark::comma,
       "\"1.234,5\" is not a number: write one decimal mark and no thousands separator"},
      {float4, "abc", DecimalMark::point, "\"abc\" is not a number"},
      {float4, "nan", DecimalMark::point, "\"nan\" is not a number"},
      {float4, "inf", DecimalMark::point, "\"inf\" is not a number"},
      {float4, "0.4 s", DecimalMark::point, "\"0.4 s\" is not a number"},
      {float4, "  ", DecimalMark::point, "no number given"},
      {unsigned1, "256", DecimalMark::point, "256 is beyond the 1-byte unsigned field (0 to 255)"},
      {unsigned1, "-1", DecimalMark::point, "-1 is beyond the 1-byte unsigned field (0 to 255)"},
      {signed2, "40000", DecimalMark::point, "40000 is beyond the 2-byte signed field (-32768 to 32767)"},
      {signed2, "99999999999999999999", DecimalMark::point,
       "99999999999999999999 is beyond the 2-byte signed field (-32768 to 32767)"},
      {unsigned8, "299999999999999999", DecimalMark::point,
       "299999999999999999 is beyond the 8-byte unsigned field (0 to 9007199254740992, the whole numbers a double "
       "holds exactly)"},
      {enum1, "2.5", DecimalMark::point, "\"2.5\" is not a whole number"},
      {enum1, "2,5", DecimalMark::comma, "\"2,5\" is not a whole number"},
      {enum1, "two", DecimalMark::point, "\"two\" is not a number"},
      {signed2, "+-5", DecimalMark::point, "\"+-5\" is not a number"},
      {signed2, "0x-5", DecimalMark::point, "\"0x-5\" is not a number"},
      {float4, "+-5", DecimalMark::point, "\"+-5\" is not a number"},
      {float4, "-inf", DecimalMark::point, "\"-inf\" is not a finite number"},
      {date3, "2023-02-29", DecimalMark::point, "not a date: '2023-02-29' is no day of the calendar"},
  };
  for (const auto& c : cases) {
    try {
      parse_value(c.type, c.text, c.mark);
      ADD_FAILURE() << c.text << " was taken";
    } catch (const ValueError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
}

TEST(ParseValue, PackedTextBeyondItsFieldIsRefused) {
  EXPECT_THROW(parse_value(packed8, "TOO-LONG-TAG", DecimalMark::point), ValueError);
  EXPECT_THROW(parse_value(packed8, "tag~", DecimalMark::point), ValueError);
}

}  // namespace
