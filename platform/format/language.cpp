#include "platform/format/language.h"

namespace platform::format {

namespace {

bool is_letter(char c) { return c >= 'a' && c <= 'z'; }

// The length of the tag at `at` and its language, or 0.
std::size_t tag_at(std::string_view text, std::size_t at, std::string_view& language) {
  if (text[at] != '|') return 0;
  if (text.substr(at, 4) == "|049") {
    language = "de";
    return 4;
  }
  if (at + 3 < text.size() && is_letter(text[at + 1]) && is_letter(text[at + 2]) && text[at + 3] == '|') {
    language = text.substr(at + 1, 2);
    return 4;
  }
  return 0;
}

}  // namespace

std::vector<LanguageSection> language_sections(std::string_view text) {
  std::vector<LanguageSection> out;
  std::string_view language;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::string_view tagged;
    if (const auto length = tag_at(text, i, tagged)) {
      if (i > start || !language.empty()) out.push_back({language, text.substr(start, i - start)});
      language = tagged;
      i += length;
      start = i;
    } else {
      ++i;
    }
  }
  out.push_back({language, text.substr(start)});
  return out;
}

std::optional<std::string_view> section_in(std::string_view text, std::string_view language) {
  for (const auto& section : language_sections(text))
    if (section.language == language) return section.text;
  return std::nullopt;
}

std::string_view default_text(std::string_view text) {
  const auto sections = language_sections(text);
  for (const auto& section : sections)
    if (section.language.empty() || section.language == "en") return section.text;
  return sections.front().text;
}

std::string_view text_in_language(std::string_view text, std::string_view language) {
  if (const auto section = section_in(text, language)) return *section;
  return default_text(text);
}

std::string without_name_marks(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i + 3 <= text.size() && (text.substr(i, 3) == ".b." || text.substr(i, 3) == ".e.")) {
      i += 2;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace platform::format
