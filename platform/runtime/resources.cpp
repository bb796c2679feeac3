#include "platform/runtime/resources.h"

#include <cstdio>

#include "platform/runtime/byte_reader.h"

namespace platform::runtime {

ResourceDirectory::ResourceDirectory(std::span<const std::uint8_t> bytes, std::string origin,
                                     std::shared_ptr<const std::vector<std::uint8_t>> owner)
    : bytes_(bytes), origin_(std::move(origin)), owner_(std::move(owner)) {
  ByteReader reader(bytes_, "resource directory of " + origin_);
  if (const auto version = reader.u16(); version != resource_directory_version)
    reader.fail("unknown version " + std::to_string(version));
  const std::uint16_t count = reader.u16();
  for (std::uint16_t i = 0; i < count; ++i) {
    Entry entry{reader.u32(), reader.u32(), reader.u32(), reader.u32(), reader.u32()};
    if (entry.offset > bytes_.size() || entry.size > bytes_.size() - entry.offset)
      reader.fail("entry " + std::to_string(i) + " lies outside the directory");
    if (entry.language > 0xFFFF) reader.fail("entry " + std::to_string(i) + " has no language");
    for (std::uint32_t id : {entry.type, entry.name}) {
      if (!(id & resource_name_is_string)) {
        if (id > 0xFFFF) reader.fail("entry " + std::to_string(i) + " has a malformed ordinal");
        continue;
      }
      const std::size_t at = id & ~resource_name_is_string;
      bool terminated = false;
      for (std::size_t k = at; k < bytes_.size() && !terminated; ++k) terminated = bytes_[k] == 0;
      if (!terminated) reader.fail("entry " + std::to_string(i) + " has an unterminated name");
    }
    entries_.push_back(entry);
  }
}

bool ResourceDirectory::matches(std::uint32_t encoded, const ResourceId& id) const {
  if (!(encoded & resource_name_is_string)) return !id.is_name() && encoded == id.ordinal();
  if (!id.is_name()) return false;
  const char* name = reinterpret_cast<const char*>(bytes_.data() + (encoded & ~resource_name_is_string));
  return std::string_view(name) == id.name();
}

// "#14". Built by appending: g++ 12 at -O2 warns falsely (-Wrestrict) on
// "#" + std::to_string(n).
static std::string ordinal_text(std::uint32_t ordinal) {
  std::string text(1, '#');
  text.append(std::to_string(ordinal));
  return text;
}

std::string ResourceDirectory::id_text(std::uint32_t encoded) const {
  if (!(encoded & resource_name_is_string)) return ordinal_text(encoded);
  return reinterpret_cast<const char*>(bytes_.data() + (encoded & ~resource_name_is_string));
}

std::optional<std::span<const std::uint8_t>> ResourceDirectory::find(ResourceId type, ResourceId name,
                                                                     std::uint16_t language) const {
  for (const Entry& entry : entries_)
    if (entry.language == language && matches(entry.type, type) && matches(entry.name, name))
      return bytes_.subspan(entry.offset, entry.size);
  return std::nullopt;
}

std::span<const std::uint8_t> ResourceDirectory::get(ResourceId type, ResourceId name, std::uint16_t language) const {
  if (auto found = find(type, name, language)) return *found;
  const auto text = [](const ResourceId& id) {
    return id.is_name() ? std::string(id.name()) : ordinal_text(id.ordinal());
  };
  char lang[8];
  std::snprintf(lang, sizeof lang, "0x%04X", language);
  raise(ERROR_RESOURCE_DATA_NOT_FOUND, "Resources",
        origin_ + " has no resource " + text(type) + " " + text(name) + " of language " + lang);
}

std::vector<ResourceEntry> ResourceDirectory::entries() const {
  std::vector<ResourceEntry> out;
  for (const Entry& entry : entries_)
    out.push_back({id_text(entry.type), id_text(entry.name), static_cast<std::uint16_t>(entry.language),
                   bytes_.subspan(entry.offset, entry.size)});
  return out;
}

std::string utf8_from_utf16(std::span<const std::uint16_t> text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;  // a lone surrogate
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::optional<std::string> load_string(const ResourceDirectory& resources, std::uint16_t id, std::uint16_t language) {
  const auto block = resources.find(RT_STRING, static_cast<std::uint16_t>(id / 16 + 1), language);
  if (!block) return std::nullopt;
  ByteReader reader(*block, "string block of " + resources.origin());
  for (int index = 0; index < 16; ++index) {
    const std::uint16_t length = reader.u16();
    std::vector<std::uint16_t> text(length);
    for (auto& unit : text) unit = reader.u16();
    if (index == id % 16) {
      if (length == 0) return std::nullopt;
      return utf8_from_utf16(text);
    }
  }
  return std::nullopt;
}

}  // namespace platform::runtime
