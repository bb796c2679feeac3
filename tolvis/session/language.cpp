#include "tolvis/session/language.h"

#include <stdexcept>
#include <vector>

namespace tolvis::session {

namespace {

struct Section {
  std::string_view tag;  // "" for the untagged default text, "049" for the numbered German part
  std::string_view text;
};

bool is_tag_at(std::string_view text, std::size_t i, std::size_t& length, std::string_view& tag) {
  if (text[i] != '|') return false;
  if (i + 4 <= text.size() && text.substr(i + 1, 3) == "049") {
    length = 4;
    tag = "049";
    return true;
  }
  if (i + 4 <= text.size() && text[i + 3] == '|' && text[i + 1] >= 'a' && text[i + 1] <= 'z' && text[i + 2] >= 'a' &&
      text[i + 2] <= 'z') {
    length = 4;
    tag = text.substr(i + 1, 2);
    return true;
  }
  return false;
}

std::vector<Section> split(std::string_view text) {
  std::vector<Section> sections;
  std::string_view tag;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    std::string_view next;
    if (is_tag_at(text, i, length, next)) {
      if (i > start || !tag.empty() || i > 0) sections.push_back({tag, text.substr(start, i - start)});
      tag = next;
      i += length;
      start = i;
    } else {
      ++i;
    }
  }
  sections.push_back({tag, text.substr(start)});
  return sections;
}

std::string strip_marks(std::string_view text) {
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

}  // namespace

Language parse_language(std::string_view code) {
  if (code == "en") return Language::en;
  if (code == "de") return Language::de;
  if (code == "fr") return Language::fr;
  if (code == "ja") return Language::ja;
  throw std::invalid_argument("unknown language '" + std::string(code) + "' (use en, de, fr or ja)");
}

std::string localize(std::string_view text, Language language) {
  const auto sections = split(text);
  std::string_view fallback = sections.front().text;
  for (const auto& s : sections)
    if (s.tag == "en" || s.tag.empty()) {
      fallback = s.text;
      break;
    }
  for (const auto& s : sections) {
    const bool wanted = (language == Language::de && (s.tag == "de" || s.tag == "049")) ||
                        (language == Language::fr && s.tag == "fr") || (language == Language::ja && s.tag == "kt") ||
                        (language == Language::en && s.tag == "en");
    if (wanted) return language == Language::ja ? strip_marks(s.text) : std::string(s.text);
  }
  return std::string(fallback);
}

}  // namespace tolvis::session
