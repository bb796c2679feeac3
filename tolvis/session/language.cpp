#include "tolvis/session/language.h"

#include <stdexcept>

#include "platform/format/language.h"

namespace tolvis::session {

Language parse_language(std::string_view code) {
  if (code == "en") return Language::en;
  if (code == "de") return Language::de;
  if (code == "fr") return Language::fr;
  if (code == "ja") return Language::ja;
  throw std::invalid_argument("unknown language '" + std::string(code) + "' (use en, de, fr or ja)");
}

// The section tag of each language: the romanized Japanese section is "kt",
// the German one also the numbered "|049".
std::string localize(std::string_view text, Language language) {
  using namespace platform::format;
  const auto tag = language == Language::de   ? "de"
                   : language == Language::fr ? "fr"
                   : language == Language::ja ? "kt"
                                              : "en";
  if (const auto section = section_in(text, tag))
    return language == Language::ja ? without_name_marks(*section) : std::string(*section);
  return std::string(default_text(text));
}

}  // namespace tolvis::session
