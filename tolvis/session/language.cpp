#include "tolvis/session/language.h"

#include <stdexcept>

#include "platform/format/language.h"

namespace tolvis::session {

namespace {

const LanguageRow& row_of(Language language) {
  for (const auto& row : languages)
    if (row.language == language) return row;
  return languages.front();
}

}  // namespace

Language parse_language(std::string_view code) {
  for (const auto& row : languages)
    if (row.code == code) return row.language;
  throw std::invalid_argument("unknown language '" + std::string(code) + "' (use " + language_codes(", ", " or ") +
                              ")");
}

std::string_view language_code(Language language) { return row_of(language).code; }

bool uses_decimal_comma(Language language) { return row_of(language).decimal_comma; }

std::string language_codes(std::string_view separator, std::string_view last_separator) {
  std::string text;
  for (std::size_t i = 0; i < languages.size(); ++i) {
    if (i > 0) text += i + 1 == languages.size() ? last_separator : separator;
    text += languages[i].code;
  }
  return text;
}

// The German section is also the numbered "|049" (section_in finds it).
std::string localize(std::string_view text, Language language) {
  using namespace platform::format;
  const auto tag = row_of(language).section_tag;
  if (const auto section = section_in(text, tag))
    return language == Language::ja ? without_name_marks(*section) : std::string(*section);
  return std::string(default_text(text));
}

}  // namespace tolvis::session
