#include "platform/runtime/resources.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/runtime/byte_reader.h"

namespace platform::runtime {

namespace {

// "#14". Built by appending: g++ 12 at -O2 warns falsely (-Wrestrict) on
// "#" + std::to_string(n).
std::string ordinal_text(std::uint32_t ordinal) {
  std::string text(1, '#');
  text.append(std::to_string(ordinal));
  return text;
}

}  // namespace

bool ResourceDirectory::Key::matches(const ResourceId& id) const {
  if (name.empty()) return !id.is_name() && ordinal == id.ordinal();
  return id.is_name() && name == id.name();
}

std::string ResourceDirectory::Key::text() const { return name.empty() ? ordinal_text(ordinal) : name; }

ResourceDirectory::ResourceDirectory(std::span<const std::uint8_t> bytes, std::string origin,
                                     std::shared_ptr<const std::vector<std::uint8_t>> owner, bool)
    : bytes_(bytes), origin_(std::move(origin)), owner_(std::move(owner)) {}

ResourceDirectory::ResourceDirectory(std::span<const std::uint8_t> bytes, std::string origin,
                                     std::shared_ptr<const std::vector<std::uint8_t>> owner)
    : ResourceDirectory(bytes, std::move(origin), std::move(owner), true) {
  ByteReader reader(bytes_, "resource directory of " + origin_);
  if (const auto version = reader.u16(); version != resource_directory_version)
    reader.fail("unknown version " + std::to_string(version));
  const std::uint16_t count = reader.u16();
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint32_t type = reader.u32(), name = reader.u32(), language = reader.u32(), offset = reader.u32(),
                        size = reader.u32();
    if (offset > bytes_.size() || size > bytes_.size() - offset)
      reader.fail("entry " + std::to_string(i) + " lies outside the directory");
    if (language > 0xFFFF) reader.fail("entry " + std::to_string(i) + " has no language");
    const auto key = [&](std::uint32_t id) {
      if (!(id & resource_name_is_string)) {
        if (id > 0xFFFF) reader.fail("entry " + std::to_string(i) + " has a malformed ordinal");
        return Key{static_cast<std::uint16_t>(id), {}};
      }
      const std::size_t at = id & ~resource_name_is_string;
      std::size_t end = at;
      while (end < bytes_.size() && bytes_[end] != 0) ++end;
      if (end >= bytes_.size()) reader.fail("entry " + std::to_string(i) + " has an unterminated name");
      if (end == at) reader.fail("entry " + std::to_string(i) + " has an empty name");
      return Key{0, std::string(reinterpret_cast<const char*>(bytes_.data() + at), end - at)};
    };
    entries_.push_back({key(type), key(name), static_cast<std::uint16_t>(language), bytes_.subspan(offset, size)});
  }
}

bool is_pe_image(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z';
}

namespace {

// A section of a Windows image: where its relative virtual addresses lie in
// the file.
struct Section {
  std::uint32_t rva, virtual_size, raw_size, raw_at;
};

// What the headers of a Windows image say: its sections and where its
// resource tree lies.
struct PeLayout {
  std::vector<Section> sections;
  std::uint32_t resources_rva = 0, resources_size = 0;
};

PeLayout read_pe_layout(ByteReader& reader, std::span<const std::uint8_t> image, const std::string& origin) {
  if (!is_pe_image(image)) reader.fail("no MZ header");
  reader.seek(0x3C);
  reader.seek(reader.u32());
  if (reader.u32() != 0x00004550) reader.fail("no PE signature");
  reader.take(2);  // machine
  const std::uint16_t section_count = reader.u16();
  reader.take(12);  // time stamp, symbol table, symbol count
  const std::uint16_t optional_size = reader.u16();
  reader.take(2);  // characteristics
  const std::size_t optional_at = reader.offset();
  const std::uint16_t magic = reader.u16();
  if (magic != 0x10B && magic != 0x20B) reader.fail("unknown optional header " + std::to_string(magic));
  const std::size_t directories_at = optional_at + (magic == 0x10B ? 96 : 112);
  reader.seek(directories_at - 4);
  const std::uint32_t directory_count = reader.u32();
  if (directory_count <= 2 || directories_at + 8 * 3 > optional_at + optional_size)
    reader.fail("no resource directory entry");
  reader.seek(directories_at + 2 * 8);
  PeLayout layout;
  layout.resources_rva = reader.u32();
  layout.resources_size = reader.u32();
  if (layout.resources_rva == 0 || layout.resources_size == 0)
    raise(ERROR_RESOURCE_DATA_NOT_FOUND, "Resources", origin + " carries no resources");
  reader.seek(optional_at + optional_size);
  for (std::uint16_t i = 0; i < section_count; ++i) {
    reader.take(8);  // name
    const std::uint32_t virtual_size = reader.u32(), rva = reader.u32(), raw_size = reader.u32(), raw_at = reader.u32();
    reader.take(16);  // relocations, line numbers, characteristics
    layout.sections.push_back({rva, virtual_size, raw_size, raw_at});
  }
  return layout;
}

// The bytes at a relative virtual address: in a mapped image at the address
// itself, in a file through the section that holds it.
std::span<const std::uint8_t> place(ByteReader& reader, std::span<const std::uint8_t> image, bool mapped,
                                    const std::vector<Section>& sections, std::uint32_t rva, std::uint32_t size) {
  if (mapped) {
    if (rva > image.size() || size > image.size() - rva) reader.fail("data outside the image");
    return image.subspan(rva, size);
  }
  for (const Section& section : sections) {
    const std::uint32_t extent =
        std::min(section.virtual_size ? section.virtual_size : section.raw_size, section.raw_size);
    if (rva < section.rva || rva - section.rva >= extent) continue;
    const std::uint32_t within = rva - section.rva;
    if (size > extent - within) reader.fail("data runs past its section");
    const std::uint64_t at = std::uint64_t{section.raw_at} + within;
    if (at > image.size() || size > image.size() - at) reader.fail("a section lies outside the file");
    return image.subspan(static_cast<std::size_t>(at), size);
  }
  reader.fail("data at an address that no section holds");
}

}  // namespace

ResourceDirectory ResourceDirectory::from_pe(std::span<const std::uint8_t> image, bool mapped, std::string origin,
                                             std::shared_ptr<const std::vector<std::uint8_t>> owner) {
  ResourceDirectory directory(image, std::move(origin), std::move(owner), true);
  ByteReader reader(image, "Windows image " + directory.origin_);
  const auto layout = read_pe_layout(reader, image, directory.origin_);
  const auto tree = place(reader, image, mapped, layout.sections, layout.resources_rva, layout.resources_size);
  ByteReader node(tree, "resource tree of " + directory.origin_);

  // A directory's entries: (id, offset of the child, whether the child is a directory).
  struct Child {
    Key key;
    std::uint32_t offset;
    bool is_directory;
  };
  const auto children = [&](std::uint32_t at) {
    node.seek(at);
    node.take(12);  // characteristics, time stamp, version
    const std::uint32_t count = node.u16() + std::uint32_t{node.u16()};
    std::vector<Child> found;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t id = node.u32(), target = node.u32();
      Key key;
      if (id & 0x80000000u) {
        const std::size_t resume = node.offset();
        node.seek(id & 0x7FFFFFFFu);
        std::vector<std::uint16_t> units(node.u16());
        for (auto& unit : units) unit = node.u16();
        if (units.empty()) node.fail("an empty resource name");
        key.name = utf8_from_utf16(units);
        node.seek(resume);
      } else {
        if (id > 0xFFFF) node.fail("a malformed ordinal");
        key.ordinal = static_cast<std::uint16_t>(id);
      }
      found.push_back({std::move(key), target & 0x7FFFFFFFu, (target & 0x80000000u) != 0});
    }
    return found;
  };
  // Three levels, type / name / language, and a data entry under each language.
  for (const Child& type : children(0)) {
    if (!type.is_directory) node.fail("a resource type without names");
    for (const Child& name : children(type.offset)) {
      if (!name.is_directory) node.fail("a resource name without languages");
      for (const Child& language : children(name.offset)) {
        if (language.is_directory || !language.key.name.empty()) node.fail("a malformed language entry");
        node.seek(language.offset);
        const std::uint32_t data_rva = node.u32(), data_size = node.u32();
        // Each data entry takes 16 bytes of the tree: more would mean shared,
        // looping branches.
        if (directory.entries_.size() >= tree.size() / 16) node.fail("more entries than the tree can hold");
        directory.entries_.push_back({type.key, name.key, language.key.ordinal,
                                      place(reader, image, mapped, layout.sections, data_rva, data_size)});
      }
    }
  }
  return directory;
}

std::optional<std::span<const std::uint8_t>> ResourceDirectory::find(ResourceId type, ResourceId name,
                                                                     std::uint16_t language) const {
  for (const Entry& entry : entries_)
    if (entry.language == language && entry.type.matches(type) && entry.name.matches(name)) return entry.data;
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
  for (const Entry& entry : entries_) out.push_back({entry.type.text(), entry.name.text(), entry.language, entry.data});
  return out;
}

std::shared_ptr<const std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  const auto size = in.tellg();
  if (!in || size < 0) raise(CO_E_DLLNOTFOUND, "Resources", "cannot read " + file.string());
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes->data()), size))
    raise(CO_E_DLLNOTFOUND, "Resources", "cannot read " + file.string());
  return bytes;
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
