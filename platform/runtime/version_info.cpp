#include "platform/runtime/version_info.h"

#include <cstdio>

#include "platform/runtime/byte_reader.h"
#include "platform/runtime/resources.h"

namespace platform::runtime {

namespace {

// One node of the block: length, value length, type (1: text, 0: binary),
// a NUL-terminated UTF-16 key, the value and the children, each part
// starting on a 4-byte boundary.
struct Node {
  std::string key;
  std::uint16_t type;
  std::span<const std::uint8_t> value;
  std::size_t children_at;
  std::size_t end;
};

std::string read_utf16z(ByteReader& reader, std::size_t end) {
  std::vector<std::uint16_t> units;
  while (true) {
    if (reader.offset() + 2 > end) reader.fail("unterminated text");
    const std::uint16_t unit = reader.u16();
    if (unit == 0) break;
    units.push_back(unit);
  }
  return utf8_from_utf16(units);
}

Node read_node(ByteReader& reader) {
  const std::size_t start = reader.offset();
  const std::uint16_t length = reader.u16(), value_length = reader.u16(), type = reader.u16();
  if (length < 6 || length > reader.bytes().size() - start) reader.fail("a node overruns its block");
  const std::size_t end = start + length;
  Node node{read_utf16z(reader, end), type, {}, 0, end};
  reader.align(4);
  const std::size_t value_bytes = type == 1 ? value_length * 2u : value_length;
  if (reader.offset() + value_bytes > end) reader.fail("the value of \"" + node.key + "\" overruns its node");
  node.value = reader.take(value_bytes);
  reader.align(4);
  node.children_at = std::min(reader.offset(), end);
  return node;
}

// Calls `visit` with each child of `parent`.
template <class Visit>
void for_each_child(ByteReader& reader, const Node& parent, Visit visit) {
  reader.seek(parent.children_at);
  while (reader.offset() < parent.end) {
    const Node child = read_node(reader);
    if (child.end > parent.end) reader.fail("\"" + child.key + "\" overruns \"" + parent.key + "\"");
    visit(child);
    reader.seek(child.end);
    reader.align(4);
  }
}

std::string text_value(std::span<const std::uint8_t> value) {
  std::vector<std::uint16_t> units;
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    const auto unit = static_cast<std::uint16_t>(value[i] | value[i + 1] << 8);
    if (unit == 0) break;
    units.push_back(unit);
  }
  return utf8_from_utf16(units);
}

}  // namespace

std::string FourPartVersion::to_string() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build) + "." +
         std::to_string(revision);
}

std::optional<std::string> VersionInfo::string(std::string_view key) const {
  for (const auto& table : string_tables)
    for (const auto& [k, v] : table.strings)
      if (k == key) return v;
  return std::nullopt;
}

VersionInfo read_version_info(std::span<const std::uint8_t> block, const std::string& origin) {
  ByteReader reader(block, "version block of " + origin);
  const Node root = read_node(reader);
  if (root.key != "VS_VERSION_INFO") reader.fail("no VS_VERSION_INFO");
  VersionInfo info;
  if (root.value.size() != 52) reader.fail("no fixed part");
  ByteReader fixed(root.value, "fixed part of the version block of " + origin);
  if (fixed.u32() != VS_FFI_SIGNATURE) fixed.fail("bad signature");
  fixed.u32();  // structure version
  const std::uint32_t file_high = fixed.u32(), file_low = fixed.u32();
  const std::uint32_t product_high = fixed.u32(), product_low = fixed.u32();
  info.fixed.file_version = FourPartVersion::from(file_high, file_low);
  info.fixed.product_version = FourPartVersion::from(product_high, product_low);
  info.fixed.flags_mask = fixed.u32();
  info.fixed.flags = fixed.u32();
  info.fixed.os = fixed.u32();
  info.fixed.type = fixed.u32();
  info.fixed.subtype = fixed.u32();

  for_each_child(reader, root, [&](const Node& section) {
    if (section.key == "StringFileInfo") {
      for_each_child(reader, section, [&](const Node& table_node) {
        VersionStringTable table;
        unsigned language = 0, code_page = 0;
        if (table_node.key.size() != 8 || std::sscanf(table_node.key.c_str(), "%4x%4x", &language, &code_page) != 2)
          reader.fail("string table \"" + table_node.key + "\" names no language");
        table.language = static_cast<std::uint16_t>(language);
        table.code_page = static_cast<std::uint16_t>(code_page);
        for_each_child(reader, table_node,
                       [&](const Node& entry) { table.strings.emplace_back(entry.key, text_value(entry.value)); });
        info.string_tables.push_back(std::move(table));
      });
    } else if (section.key == "VarFileInfo") {
      for_each_child(reader, section, [&](const Node& var) {
        if (var.key != "Translation") return;
        ByteReader pairs(var.value, "translations of " + origin);
        while (pairs.remaining() >= 4) {
          const std::uint16_t language = pairs.u16();
          info.translations.emplace_back(language, pairs.u16());
        }
      });
    }
  });
  return info;
}

}  // namespace platform::runtime
