// The resource compiler: builds, at compile time, the resource directory
// that a server object carries, in the layouts that resources.h,
// picture.h, version_info.h and type_library.h read.
//
// A server describes its resources as constants and places the result in
// its resource note:
//
//   constexpr std::vector<std::uint8_t> resources() { return rc::directory({...}); }
//   [[gnu::used, gnu::section(".note.tolvis.resources")]] constexpr auto note =
//       rc::note<resources().size()>(resources());
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/guid.h"
#include "platform/runtime/resources.h"
#include "platform/runtime/type_library.h"
#include "platform/runtime/version_info.h"

namespace platform::runtime::rc {

using Bytes = std::vector<std::uint8_t>;

// Appends little-endian numbers, texts and padding.
class Writer {
 public:
  constexpr void u8(std::uint8_t v) { bytes_.push_back(v); }
  constexpr void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  constexpr void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  constexpr void guid(const Guid& g) {
    for (std::uint8_t b : g.bytes()) u8(b);
  }
  constexpr void raw(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  // A u16 byte count, then the UTF-8 bytes.
  constexpr void text(std::string_view s) {
    u16(static_cast<std::uint16_t>(s.size()));
    for (char c : s) u8(static_cast<std::uint8_t>(c));
  }
  // UTF-8 written as UTF-16; returns the units written.
  constexpr std::size_t utf16(std::string_view s) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
      const auto lead = static_cast<std::uint8_t>(s[i]);
      const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      std::uint32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
      for (int k = 1; k < length; ++k) c = c << 6 | (static_cast<std::uint8_t>(s[i + k]) & 0x3F);
      i += length;
      if (c >= 0x10000) {
        u16(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
        c = 0xDC00 + ((c - 0x10000) & 0x3FF);
        ++units;
      }
      u16(static_cast<std::uint16_t>(c));
      ++units;
    }
    return units;
  }
  // The same with a terminating NUL, counted.
  constexpr std::size_t utf16z(std::string_view s) {
    const std::size_t units = utf16(s);
    u16(0);
    return units + 1;
  }
  constexpr void align(std::size_t n) {
    while (bytes_.size() % n) u8(0);
  }
  constexpr void patch_u16(std::size_t at, std::uint16_t v) {
    bytes_[at] = static_cast<std::uint8_t>(v);
    bytes_[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  constexpr void patch_u32(std::size_t at, std::uint32_t v) {
    patch_u16(at, static_cast<std::uint16_t>(v));
    patch_u16(at + 2, static_cast<std::uint16_t>(v >> 16));
  }

  constexpr std::size_t size() const { return bytes_.size(); }
  constexpr Bytes take() { return std::move(bytes_); }

 private:
  Bytes bytes_;
};

struct Resource {
  ResourceId type;
  ResourceId name;
  std::uint16_t language;
  Bytes data;
};

// The resource directory of resources.h.
constexpr Bytes directory(const std::vector<Resource>& resources) {
  constexpr std::size_t entry_size = 20;
  Writer out;
  out.u16(resource_directory_version);
  out.u16(static_cast<std::uint16_t>(resources.size()));
  const std::size_t entries_at = out.size();
  for (std::size_t i = 0; i < resources.size() * entry_size; ++i) out.u8(0);

  const auto place_id = [&out](const ResourceId& id) -> std::uint32_t {
    if (!id.is_name()) return id.ordinal();
    const auto at = static_cast<std::uint32_t>(out.size());
    for (char c : id.name()) out.u8(static_cast<std::uint8_t>(c));
    out.u8(0);
    return resource_name_is_string | at;
  };
  for (std::size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    const std::size_t entry = entries_at + i * entry_size;
    out.patch_u32(entry, place_id(r.type));
    out.patch_u32(entry + 4, place_id(r.name));
    out.patch_u32(entry + 8, r.language);
  }
  for (std::size_t i = 0; i < resources.size(); ++i) {
    out.align(4);
    const std::size_t entry = entries_at + i * entry_size;
    out.patch_u32(entry + 12, static_cast<std::uint32_t>(out.size()));
    out.patch_u32(entry + 16, static_cast<std::uint32_t>(resources[i].data.size()));
    out.raw(resources[i].data);
  }
  out.align(4);
  return out.take();
}

// An interface identifier as the original platform's servers carry it:
// a 32-bit length, 16, then the 16 bytes of the identifier.
constexpr Bytes interface_id(const Guid& iid) {
  Writer out;
  out.u32(16);
  out.guid(iid);
  return out.take();
}

struct Rgb {
  std::uint8_t red, green, blue;
};

// An RT_ICON image of 24-bit colour: a bitmap header, the colour rows bottom
// to top (each blue, green, red, padded to 4 bytes), then an all-opaque mask
// of one bit per pixel. `colour(x, y)` gives the pixel, y counting from the top.
template <class Colour>
constexpr Bytes icon_image(int width, int height, Colour colour) {
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  const std::size_t mask_stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  Writer out;
  out.u32(40);  // header size
  out.u32(static_cast<std::uint32_t>(width));
  out.u32(static_cast<std::uint32_t>(height * 2));  // colour rows, then mask rows
  out.u16(1);                                       // planes
  out.u16(24);                                      // bits per pixel
  out.u32(0);                                       // uncompressed
  out.u32(static_cast<std::uint32_t>((stride + mask_stride) * height));
  for (int i = 0; i < 4; ++i) out.u32(0);  // resolution and palette
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      out.u8(c.blue);
      out.u8(c.green);
      out.u8(c.red);
    }
    out.align(4);
  }
  for (std::size_t i = 0; i < mask_stride * height; ++i) out.u8(0);
  return out.take();
}

// An icon file (.ico) of one image: a 6-byte header, one 16-byte entry
// (width, height, colours, planes, bits, size, offset), then the image as an
// RT_ICON carries it. Its image, and its RT_GROUP_ICON naming `image_id`.
constexpr Bytes icon_file_image(std::span<const std::uint8_t> file) {
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
  };
  if (file.size() < 22 || file[2] != 1 || file[4] != 1 || u32(18) > file.size() || u32(14) > file.size() - u32(18))
    throw "not an icon file of one image";  // a compile-time error
  const auto image = file.subspan(u32(18), u32(14));
  return Bytes(image.begin(), image.end());
}
constexpr Bytes icon_file_group(std::span<const std::uint8_t> file, std::uint16_t image_id) {
  Writer out;
  out.u16(0);  // reserved
  out.u16(1);  // icons
  out.u16(1);  // images
  for (std::size_t at = 6; at < 6 + 12; ++at) out.u8(file[at]);  // the entry up to its size
  out.u16(image_id);
  return out.take();
}

// An RT_GROUP_ICON of one image, the RT_ICON resource `image_id`.
constexpr Bytes icon_group(int width, int height, std::size_t image_size, std::uint16_t image_id) {
  Writer out;
  out.u16(0);  // reserved
  out.u16(1);  // icons
  out.u16(1);  // images
  out.u8(static_cast<std::uint8_t>(width));
  out.u8(static_cast<std::uint8_t>(height));
  out.u8(0);  // no palette
  out.u8(0);
  out.u16(1);   // planes
  out.u16(24);  // bits per pixel
  out.u32(static_cast<std::uint32_t>(image_size));
  out.u16(image_id);
  return out.take();
}

// The RT_STRING block that holds string `id` (block id / 16 + 1), with that
// one string and the block's fifteen others empty.
constexpr Resource string_block(std::uint16_t id, std::string_view text, std::uint16_t language) {
  Writer out;
  for (int index = 0; index < 16; ++index) {
    if (index != id % 16) {
      out.u16(0);
      continue;
    }
    const std::size_t length_at = out.size();
    out.u16(0);
    out.patch_u16(length_at, static_cast<std::uint16_t>(out.utf16(text)));  // no NUL
  }
  return {RT_STRING, static_cast<std::uint16_t>(id / 16 + 1), language, out.take()};
}

namespace detail {

// One node of a version block: length, value length, type, key, value,
// children; `write_value` and `write_children` append theirs. Text values
// count their length in UTF-16 units with the NUL, binary ones in bytes.
template <class Value, class Children>
constexpr void version_node(Writer& out, std::string_view key, bool text, Value write_value, Children write_children) {
  const std::size_t start = out.size();
  out.u16(0);  // length, patched below
  out.u16(0);  // value length, patched below
  out.u16(text ? 1 : 0);
  out.utf16z(key);
  out.align(4);
  const std::size_t value_at = out.size();
  const std::size_t units = write_value();
  out.patch_u16(start + 2, static_cast<std::uint16_t>(text ? units : out.size() - value_at));
  out.align(4);
  write_children();
  out.patch_u16(start, static_cast<std::uint16_t>(out.size() - start));
}

constexpr char hex_digit(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

}  // namespace detail

// An RT_VERSION block: VS_VERSION_INFO with its fixed part, a StringFileInfo
// with one string table per entry of `info.string_tables`, and a VarFileInfo
// with the translations.
constexpr Bytes version_block(const VersionInfo& info) {
  Writer out;
  const auto none = [] { return std::size_t{0}; };
  const auto no_children = [] {};
  detail::version_node(
      out, "VS_VERSION_INFO", false,
      [&] {
        const FixedFileInfo& f = info.fixed;
        for (std::uint32_t v : {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, f.file_version.high(), f.file_version.low(),
                                f.product_version.high(), f.product_version.low(), f.flags_mask, f.flags, f.os, f.type,
                                f.subtype, 0u, 0u})
          out.u32(v);
        return std::size_t{0};
      },
      [&] {
        detail::version_node(out, "StringFileInfo", true, none, [&] {
          for (const VersionStringTable& table : info.string_tables) {
            char key[9] = {};
            const std::uint32_t id = static_cast<std::uint32_t>(table.language) << 16 | table.code_page;
            for (int i = 0; i < 8; ++i) key[i] = detail::hex_digit(id >> (28 - 4 * i));
            detail::version_node(out, std::string_view(key, 8), true, none, [&] {
              for (const auto& [name, value] : table.strings) {
                out.align(4);
                detail::version_node(
                    out, name, true, [&] { return out.utf16z(value); }, no_children);
              }
            });
            out.align(4);
          }
        });
        out.align(4);
        detail::version_node(out, "VarFileInfo", true, none, [&] {
          detail::version_node(
              out, "Translation", false,
              [&] {
                for (const auto& [language, code_page] : info.translations) {
                  out.u16(language);
                  out.u16(code_page);
                }
                return std::size_t{0};
              },
              no_children);
        });
      });
  return out.take();
}

// A type-library description in the layout of type_library.h.
constexpr Bytes type_library(const TypeLibrary& library) {
  Writer out;
  out.u16(type_library_format);
  out.text(library.name);
  out.guid(library.id);
  out.u16(library.major_version);
  out.u16(library.minor_version);
  out.u32(library.locale);
  out.u32(static_cast<std::uint32_t>(library.system));
  out.text(library.help_file);
  out.u16(static_cast<std::uint16_t>(library.references.size()));
  for (const auto& reference : library.references) {
    out.text(reference.file);
    out.guid(reference.id);
    out.u16(reference.major_version);
    out.u16(reference.minor_version);
  }
  out.u16(static_cast<std::uint16_t>(library.types.size()));
  for (const auto& type : library.types) {
    out.text(type.name);
    out.u32(static_cast<std::uint32_t>(type.kind));
    out.guid(type.id);
    out.u32(type.flags);
    out.u16(static_cast<std::uint16_t>(type.implements.size()));
    for (const auto& implemented : type.implements) {
      out.text(implemented.name);
      out.u16(static_cast<std::uint16_t>(implemented.library));
      out.u32(implemented.flags);
    }
  }
  return out.take();
}

// The ELF note that carries a resource directory of N bytes: name size,
// descriptor size, type, the owner's name padded to 4, the directory.
template <std::size_t N>
struct alignas(4) ResourceNote {
  static_assert(N % 4 == 0, "a note's descriptor keeps the next note aligned");
  std::uint32_t name_size;
  std::uint32_t descriptor_size;
  std::uint32_t type;
  std::array<char, 8> owner;
  std::array<std::uint8_t, N> directory;
};

template <std::size_t N>
constexpr ResourceNote<N> note(const Bytes& directory) {
  static_assert(resource_note_owner.size() + 1 <= 8);
  ResourceNote<N> result{static_cast<std::uint32_t>(resource_note_owner.size() + 1),
                         static_cast<std::uint32_t>(N),
                         resource_note_type,
                         {},
                         {}};
  for (std::size_t i = 0; i < resource_note_owner.size(); ++i) result.owner[i] = resource_note_owner[i];
  for (std::size_t i = 0; i < N; ++i) result.directory[i] = directory[i];
  return result;
}

}  // namespace platform::runtime::rc
