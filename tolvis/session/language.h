// Picking the user's language out of a language-tagged text.
//
// The server passes every display text whole, with all its translations:
//   sectioned      "Descriptor|fr|Descripteur|de|Beschreibung|kt|kizyutu"
//   fully tagged   "|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL."
//   numbered       "SET TAG NUMBER|049MESSTELLE"
// The host shows one section: the one of the chosen language when the text
// has it, the default (English) text otherwise.
#pragma once

#include <string>
#include <string_view>

namespace tolvis::session {

enum class Language { en, de, fr, ja };

// "en", "de", "fr", "ja"; throws std::invalid_argument otherwise.
Language parse_language(std::string_view code);

// The section for `language`. The romanized Japanese section is "|kt|"; the
// German one "|de|" or "|049". Marks ".b." and ".e." that bracket names kept
// as in the default text are removed.
std::string localize(std::string_view text, Language language);

}  // namespace tolvis::session
