// Values as text for people (display format, decimal mark) and for machines.
#include <gtest/gtest.h>

#include <string>

#include "tolvis/values/text.h"

namespace {

using namespace tolvis::values;

TEST(DecimalMark, CommaInGermanAndFrenchOnly) {
  EXPECT_EQ(decimal_mark_of("de"), DecimalMark::comma);
  EXPECT_EQ(decimal_mark_of("fr"), DecimalMark::comma);
  EXPECT_EQ(decimal_mark_of("en"), DecimalMark::point);
  EXPECT_EQ(decimal_mark_of("ja"), DecimalMark::point);
}

TEST(TextForPeople, DisplayFormatAndTheLanguagesDecimalMark) {
  struct Case {
    host::Value value;
    const char* format;
    const char* language;
    const char* shown;
  };
  const Case cases[] = {
      {0.4f, "", "en", "0.4"},
      {0.4f, "", "de", "0,4"},
      {0.4f, "", "fr", "0,4"},
      {0.4f, "", "ja", "0.4"},
      {1.23456f, "7.4f", "en", "1.2346"},
      {1.23456f, "7.4f", "de", "1,2346"},
      {1.23456f, "%7.4f", "fr", "1,2346"},
      {12.5f, "5.2f", "ja", "12.50"},
      {0.000012f, "G", "de", "1,2E-05"},
      {-3.5e12, "e", "fr", "-3,500000e+12"},
      {std::int32_t{12}, "", "de", "12"},          // whole numbers stay whole
      {12.0, "", "en", "12"},                      // a whole double too
      {std::int32_t{1234}, "d", "de", "1234"},     // no thousands separator
      {std::int32_t{255}, "x", "fr", "ff"},
      {host::Value("PT-101"), "", "de", "PT-101"},  // texts as they are, points kept
      {host::Value(), "", "en", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text_for_people(c.value, c.format, decimal_mark_of(c.language)), c.shown)
        << c.value.describe() << " " << c.format << " " << c.language;
}

TEST(TextForMachines, ShortestTextThatReadsBackAlwaysWithAPoint) {
  struct Case {
    host::Value value;
    const char* text;
  };
  const Case cases[] = {
      {0.4f, "0.4"},
      {1.23456f, "1.23456"},
      {static_cast<float>(1.2345600128173828), "1.23456"},
      {0.1, "0.1"},
      {0.4000000059604645, "0.4000000059604645"},  // a double keeps its digits
      {std::int32_t{-7}, "-7"},
      {std::int16_t{300}, "300"},
      {4294967295.0, "4294967295"},
      {1e15, "1000000000000000"},                   // a wide integer field's value keeps its digits
      {9007199254740992.0, "9007199254740992"},     // 2^53, the last whole number held exactly
      {3e17, "3e+17"},                              // beyond it, the exponent
      {-2.5e6f, "-2500000"},
      {host::Value("0.5"), "0.5"},
      {host::Value(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(text_for_machines(c.value), c.text) << c.value.describe();
}

}  // namespace
