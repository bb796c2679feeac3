#include "tolvis/cli/frame_view.h"

#include <cstdio>
#include <string>

#include "tolvis/codec/type_names.h"

namespace tolvis::cli {

namespace {

std::string type_word(const tolvis::codec::VariableType& type) {
  return tolvis::codec::layout_type_word(type.code, type.size);
}

std::string hex_byte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

}  // namespace

void print_frame_layout(std::ostream& out, std::string_view title, const tolvis::codec::FrameLayout& layout) {
  out << "  " << title << ": " << layout.size << (layout.size == 1 ? " byte" : " bytes") << '\n';
  if (layout.fields.empty()) return;
  char line[160];
  std::snprintf(line, sizeof line, "    %6s %5s %5s  %s\n", "offset", "width", "mask", "item");
  out << line;
  for (const auto& field : layout.fields) {
    std::string item;
    if (field.is_constant())
      item =
          "constant " + hex_byte(static_cast<unsigned>(*field.constant)) + " (" + std::to_string(*field.constant) + ")";
    else
      item = field.variable + " " + type_word(field.type);
    if (field.info) item += " INFO";
    if (field.index) item += " INDEX";
    const std::string mask = field.mask ? hex_byte(field.mask) : "-";
    std::snprintf(line, sizeof line, "    %6zu %5zu %5s  ", field.offset, field.width, mask.c_str());
    out << line << item << '\n';
  }
}

}  // namespace tolvis::cli
