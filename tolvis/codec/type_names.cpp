#include "tolvis/codec/type_names.h"

#include <cctype>

namespace tolvis::codec {

std::string description_type_name(std::int32_t code) {
  if (const auto row = type_name_of(code)) return std::string(row->description_name);
  return "type code " + std::to_string(code);
}

std::string layout_type_word(std::int32_t code, std::int32_t size) {
  const auto row = type_name_of(code);
  if (!row) return "type " + std::to_string(code);
  return std::string(row->word) + (row->sized ? "(" + std::to_string(size) + ")" : "");
}

std::string listed_type_name(std::int32_t code) {
  const auto row = type_name_of(code);
  if (!row) return "type " + std::to_string(code);
  std::string name(row->word);
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace tolvis::codec
