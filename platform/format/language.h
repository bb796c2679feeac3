// Language-tagged texts: the device description passes every display text
// whole, with all its translations, and a host shows one of them.
//
//   sectioned      "Descriptor|fr|Descripteur|de|Beschreibung|kt|kizyutu"
//   fully tagged   "|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL."
//   numbered       "SET TAG NUMBER|049MESSTELLE"
//
// A tag is "|" two lower-case letters "|", or "|049", which opens the German
// section. The text before the first tag is the default, English one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::format {

struct LanguageSection {
  std::string_view language;  // the tag's two letters ("de" for "|049"); empty for the default text
  std::string_view text;
};

// The sections in text order. An empty text before a leading tag is left
// out; any other text, even an empty one, is a section. Never empty.
std::vector<LanguageSection> language_sections(std::string_view text);

// The first section tagged `language`, if there is one.
std::optional<std::string_view> section_in(std::string_view text, std::string_view language);

// The default text: the first untagged or "en" section, else the first one.
std::string_view default_text(std::string_view text);

// The section in `language`, else the default text.
std::string_view text_in_language(std::string_view text, std::string_view language);

// The text without the marks ".b." and ".e." that bracket the names that a
// romanized Japanese text keeps as in the default text.
std::string without_name_marks(std::string_view text);

}  // namespace platform::format
