// The text-and-format helpers that the host library and the program share:
// display formats, language sections, trimming.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/format/display_format.h"
#include "platform/format/language.h"
#include "platform/format/text.h"

namespace {

using namespace platform::format;

TEST(DisplayFormat, ParsesPrintfConversionsWithOrWithoutPercent) {
  struct Case {
    const char* text;
    std::optional<std::string> modifiers;  // none: not a display format
    char conversion = 0;
  };
  const Case cases[] = {
      {"7.2f", "7.2", 'f'}, {"%G", "", 'G'},      {"-6.1e", "-6.1", 'e'},   {"4d", "4", 'd'},
      {"10u", "10", 'u'},   {"x", "", 'x'},       {"%08.3lf", "08.3", 'f'}, {"+i", "+", 'i'},
      {"", std::nullopt},   {"%", std::nullopt},  {"7.2", std::nullopt},    {"7.2fx", std::nullopt},
      {"s", std::nullopt},  {"%n", std::nullopt}, {"7.2 f", std::nullopt},  {"f7", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto format = parse_display_format(c.text);
    ASSERT_EQ(format.has_value(), c.modifiers.has_value()) << c.text;
    if (!format) continue;
    EXPECT_EQ(format->modifiers, *c.modifiers) << c.text;
    EXPECT_EQ(format->conversion, c.conversion) << c.text;
  }
}

TEST(DisplayFormat, IntegerConversionsRoundTheNumberAndFloatOnesKeepIt) {
  struct Case {
    const char* format;
    double value;
    std::string shown;
  };
  const Case cases[] = {
      {"7.2f", 1.005, "   1.00"},
      {"%G", 0.000012, "1.2E-05"},
      {"4d", 12.5, "  13"},
      {"d", -2.5, "-3"},
      {"x", 255.2, "ff"},
      {"X", 254.6, "FF"},
      {"u", -4, "0"},
      {"o", 8, "10"},
      {"e", 1500, "1.500000e+03"},
      {"70.1f", 2, std::string(67, ' ') + "2.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_number(c.value, *parse_display_format(c.format)), c.shown) << c.format;
}

TEST(LanguageSections, PickTheLanguageOrTheDefaultText) {
  struct Case {
    const char* text;
    const char* language;
    const char* shown;
  };
  const Case cases[] = {
      {"Descriptor|fr|Descripteur|de|Beschreibung", "de", "Beschreibung"},
      {"Descriptor|fr|Descripteur|de|Beschreibung", "it", "Descriptor"},
      {"|en|UN-/LOCKING|de|ENT/VERRIEGELUNG", "de", "ENT/VERRIEGELUNG"},
      {"|de|NUR DEUTSCH|fr|FRANCAIS", "en", "NUR DEUTSCH"},  // no default: the first section
      {"SET TAG NUMBER|049MESSTELLE", "de", "MESSTELLE"},
      {"SET TAG NUMBER|049MESSTELLE", "en", "SET TAG NUMBER"},
      {"a|b|c", "de", "a|b|c"},    // bars that are no tags
      {"A|De|B", "de", "A|De|B"},  // tags are lower case
      {"A|de|", "de", ""},         // an empty section is still one
      {"", "de", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(text_in_language(c.text, c.language), c.shown) << c.text;
  EXPECT_EQ(without_name_marks("itizi .b.No.1.e. desu"), "itizi No.1 desu");
}

TEST(Trimmed, DropsWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trimmed(" \t 1 2\r\n"), "1 2");
  EXPECT_EQ(trimmed(" \t\n"), "");
  EXPECT_EQ(trimmed(""), "");
}

}  // namespace
