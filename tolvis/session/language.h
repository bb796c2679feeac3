// Picking the user's language out of a language-tagged text.
//
// The server passes every display text whole, with all its translations:
//   sectioned      "Descriptor|fr|Descripteur|de|Beschreibung|kt|kizyutu"
//   fully tagged   "|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL."
//   numbered       "SET TAG NUMBER|049MESSTELLE"
// The host shows one section: the one of the chosen language when the text
// has it, the default (English) text otherwise.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tolvis::session {

enum class Language { en, de, fr, ja };

// The languages a user may choose, one row each: the code the command line
// and files use, the tag of the language's section in a server's text (the
// romanized Japanese section is "kt"), and whether numbers are typed with a
// decimal comma.
struct LanguageRow {
  Language language;
  std::string_view code;
  std::string_view section_tag;
  bool decimal_comma;
};
inline constexpr std::array<LanguageRow, 4> languages{{
    {Language::en, "en", "en", false},
    {Language::de, "de", "de", true},
    {Language::fr, "fr", "fr", true},
    {Language::ja, "ja", "kt", false},
}};

// "en", "de", "fr", "ja"; throws std::invalid_argument otherwise.
Language parse_language(std::string_view code);
// The code of the language: "en", ...
std::string_view language_code(Language language);
// Whether numbers are typed with a decimal comma in the language.
bool uses_decimal_comma(Language language);
// The codes joined: language_codes(", ", " or ") is "en, de, fr or ja".
std::string language_codes(std::string_view separator, std::string_view last_separator);

// The section for `language`. The romanized Japanese section is "|kt|"; the
// German one "|de|" or "|049". Marks ".b." and ".e." that bracket names kept
// as in the default text are removed.
std::string localize(std::string_view text, Language language);

}  // namespace tolvis::session
