// Resources that a server object carries: a directory of
// (type, name, language) -> bytes, as the original platform's files carry
// them, read from a loaded object or from a file on disk. A Windows server
// object carries them in its resource section; on other systems,
// the directory travels in an ELF note (owner "Tolvis", type 'RSRC'), so it
// lies in a mapped segment that the loader lists and can be found without
// any symbol of the object. Its layout, all numbers little-endian:
//
//   u16 version (1), u16 entry count
//   per entry: u32 type, u32 name, u32 language, u32 data offset, u32 data size
//   then names and data, each data block aligned to 4
//
// A type or name is an ordinal (below 0x10000) or, with bit 31 set, the
// offset of a NUL-terminated UTF-8 name. Offsets count from the start of the
// directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/api.h"

namespace platform::runtime {

// The resource types of the original platform that a server carries.
inline constexpr std::uint16_t RT_ICON = 3;
inline constexpr std::uint16_t RT_STRING = 6;
inline constexpr std::uint16_t RT_GROUP_ICON = 14;
inline constexpr std::uint16_t RT_VERSION = 16;

inline constexpr std::uint16_t LANG_NEUTRAL = 0x0000;
inline constexpr std::uint16_t LANG_ENGLISH_US = 0x0409;

// The note that holds a resource directory.
inline constexpr std::string_view resource_note_owner = "Tolvis";
inline constexpr std::uint32_t resource_note_type = 0x43525352;  // "RSRC"
inline constexpr std::uint16_t resource_directory_version = 1;
inline constexpr std::uint32_t resource_name_is_string = 0x80000000u;

// A resource type or name: an ordinal or a text.
class ResourceId {
 public:
  constexpr ResourceId(std::uint16_t ordinal) : ordinal_(ordinal) {}
  constexpr ResourceId(std::string_view name) : name_(name), is_name_(true) {}
  constexpr ResourceId(const char* name) : ResourceId(std::string_view(name)) {}

  constexpr bool is_name() const { return is_name_; }
  constexpr std::uint16_t ordinal() const { return ordinal_; }
  constexpr std::string_view name() const { return name_; }
  friend constexpr bool operator==(const ResourceId&, const ResourceId&) = default;

 private:
  std::uint16_t ordinal_ = 0;
  std::string_view name_;
  bool is_name_ = false;
};

struct ResourceEntry {
  std::string type;  // "#14" for an ordinal, else the name
  std::string name;
  std::uint16_t language;
  std::span<const std::uint8_t> data;
};

// A validated resource directory. It reads the bytes in place: from a loaded
// object they stay valid while the object stays loaded; read from a file the
// directory owns a copy.
class COM_API ResourceDirectory {
 public:
  // Our own directory (the ELF note above). Checks every offset and size; a
  // directory that does not hold together fails (ERROR_INVALID_DATA) naming
  // `origin`.
  ResourceDirectory(std::span<const std::uint8_t> bytes, std::string origin,
                    std::shared_ptr<const std::vector<std::uint8_t>> owner = nullptr);

  // The resource tree of a Windows (PE) image: as a file on disk
  // (`mapped` false: sections at their file offsets) or as the loader
  // mapped it (`mapped` true: sections at their relative virtual addresses).
  // Every offset, size and depth is checked; a damaged image fails
  // (ERROR_INVALID_DATA) naming `origin`.
  static ResourceDirectory from_pe(std::span<const std::uint8_t> image, bool mapped, std::string origin,
                                   std::shared_ptr<const std::vector<std::uint8_t>> owner = nullptr);

  // The bytes of the resource, or nullopt when there is none of that type,
  // name and language.
  std::optional<std::span<const std::uint8_t>> find(ResourceId type, ResourceId name, std::uint16_t language) const;
  // The same, failing (ERROR_RESOURCE_DATA_NOT_FOUND) when there is none.
  std::span<const std::uint8_t> get(ResourceId type, ResourceId name, std::uint16_t language) const;

  std::vector<ResourceEntry> entries() const;
  const std::string& origin() const { return origin_; }
  // The bytes it was read from: the directory, or the whole image.
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  struct Key {
    std::uint16_t ordinal = 0;
    std::string name;  // empty for an ordinal
    bool matches(const ResourceId& id) const;
    std::string text() const;
  };
  struct Entry {
    Key type, name;
    std::uint16_t language;
    std::span<const std::uint8_t> data;
  };
  ResourceDirectory(std::span<const std::uint8_t> bytes, std::string origin,
                    std::shared_ptr<const std::vector<std::uint8_t>> owner, bool);

  std::span<const std::uint8_t> bytes_;
  std::string origin_;
  std::shared_ptr<const std::vector<std::uint8_t>> owner_;
  std::vector<Entry> entries_;
};

// Whether `bytes` start as a Windows executable image ("MZ").
COM_API bool is_pe_image(std::span<const std::uint8_t> bytes);

// String `id` of the string tables, which hold the strings in blocks of 16
// (block id / 16 + 1, each string a 16-bit length and UTF-16 text); nullopt
// when there is no such string.
COM_API std::optional<std::string> load_string(const ResourceDirectory& resources, std::uint16_t id,
                                               std::uint16_t language);

// The whole of a file, for reading its resources (CO_E_DLLNOTFOUND when it
// cannot be read).
COM_API std::shared_ptr<const std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& file);

// UTF-16 text as UTF-8.
COM_API std::string utf8_from_utf16(std::span<const std::uint16_t> text);

}  // namespace platform::runtime
