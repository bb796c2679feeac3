#include "platform/runtime/type_library.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/runtime/byte_reader.h"

namespace platform::runtime {

namespace {

std::string read_text(ByteReader& reader) {
  const auto bytes = reader.take(reader.u16());
  return {bytes.begin(), bytes.end()};
}

// The original platform's type-library file: a header, the offsets of the
// type descriptions, a directory of 15 segments (type descriptions, imported
// types, imported files, references, GUIDs, names, ...), then the segments.
class MsftReader {
 public:
  MsftReader(std::span<const std::uint8_t> bytes, const std::string& origin)
      : bytes_(bytes), origin_(origin), reader_(bytes, "type library of " + origin) {}

  TypeLibrary read() {
    TypeLibrary library;
    const auto [library_guid, library_name, type_count] = read_header(library);
    read_segments();
    library.name = name_at(library_name);
    library.id = guid_at(library_guid);
    read_import_files(library);
    for (std::uint32_t index = 0; index < type_count; ++index) read_type(library, index);
    return library;
  }

 private:
  enum Segment { typeinfos = 0, imports = 1, import_files = 2, references = 3, guids = 5, names = 7, count = 15 };
  static constexpr std::uint32_t description_size = 0x64;
  struct Extent {
    std::uint32_t offset, length;
  };
  struct Header {
    std::uint32_t library_guid, library_name, type_count;
  };

  Header read_header(TypeLibrary& library) {
    auto& reader = reader_;
    reader.take(8);  // "MSFT", format version
    const std::uint32_t library_guid = reader.u32();
    library.locale = reader.u32();
    reader.take(4);  // second locale
    const std::uint32_t varflags = reader.u32();
    library.system = static_cast<SysKind>(varflags & 0x0F);
    const std::uint32_t version = reader.u32();
    library.major_version = static_cast<std::uint16_t>(version);
    library.minor_version = static_cast<std::uint16_t>(version >> 16);
    reader.take(4);  // flags
    const std::uint32_t type_count = reader.u32();
    reader.take(20);  // help string, its contexts, name table sizes
    const std::uint32_t library_name = reader.u32();
    reader.take(24);                       // help file, custom data, reserved, dispatch position, imported types
    if (varflags & 0x100) reader.take(4);  // help string library
    if (type_count > bytes_.size() / 4) reader.fail("more types than the file can hold");
    reader.take(4 * std::size_t{type_count});
    return {library_guid, library_name, type_count};
  }

  void read_segments() {
    for (auto& segment : segments_) {
      segment.offset = reader_.u32();
      segment.length = reader_.u32();
      reader_.take(8);
      if (segment.offset == 0xFFFFFFFFu) segment = {0, 0};
      if (segment.offset > bytes_.size() || segment.length > bytes_.size() - segment.offset)
        reader_.fail("a segment lies outside the file");
    }
  }

  // A part of a segment, checked to lie inside it.
  ByteReader in_segment(int which, std::uint32_t at, std::size_t size) {
    const Extent& segment = segments_[which];
    if (at > segment.length || size > segment.length - at)
      reader_.fail("offset " + std::to_string(at) + " lies outside segment " + std::to_string(which));
    return ByteReader(bytes_.subspan(segment.offset + at, size), "type library of " + origin_);
  }
  std::string name_at(std::uint32_t at) {
    ByteReader intro = in_segment(names, at, 12);
    intro.take(8);  // type reference, next in hash chain
    const std::size_t length = intro.u32() & 0xFF;
    const auto text = in_segment(names, at + 12, length).take(length);
    return std::string(text.begin(), text.end());
  }
  Guid guid_at(std::uint32_t at) { return in_segment(guids, at, 16).guid(); }
  std::string type_name(std::uint32_t description) {
    if (description % description_size != 0) reader_.fail("a reference to the middle of a type");
    ByteReader type = in_segment(typeinfos, description, description_size);
    type.seek(0x34);
    return name_at(type.u32());
  }

  // Imported files: GUID, locale, version, then the name (its length in
  // the upper 14 bits of a u16), padded to 4.
  void read_import_files(TypeLibrary& library) {
    for (std::uint32_t at = 0; at + 14 <= segments_[import_files].length;) {
      ByteReader file = in_segment(import_files, at, 14);
      const std::uint32_t guid = file.u32();
      file.take(4);  // locale
      const std::uint32_t file_version = file.u32();
      const std::size_t length = file.u16() >> 2;
      const auto text = in_segment(import_files, at + 14, length).take(length);
      library.references.push_back({std::string(text.begin(), text.end()), guid_at(guid),
                                    static_cast<std::uint16_t>(file_version),
                                    static_cast<std::uint16_t>(file_version >> 16)});
      file_offsets_.push_back(at);
      at += static_cast<std::uint32_t>((14 + length + 3) / 4 * 4);
    }
  }

  void read_type(TypeLibrary& library, std::uint32_t index) {
    ByteReader description = in_segment(typeinfos, index * description_size, description_size);
    const std::uint32_t kind = description.u32() & 0x0F;
    if (kind < 3 || kind > 5) return;  // enumerations, records, modules, aliases, unions
    TypeLibrary::Type type;
    type.kind = static_cast<TypeKind>(kind);
    description.seek(0x2C);
    const std::uint32_t guid = description.u32();
    type.flags = description.u32();
    type.name = name_at(description.u32());
    type.id = guid_at(guid);
    if (type.kind == TypeKind::coclass) read_implemented(description, type);
    library.types.push_back(std::move(type));
  }

  // The interfaces a class implements: a chain of reference records.
  void read_implemented(ByteReader& description, TypeLibrary::Type& type) {
    description.seek(0x4C);
    const std::uint16_t implemented_count = description.u16();
    description.seek(0x54);
    std::uint32_t reference = description.u32();
    for (std::uint16_t k = 0; k < implemented_count && reference != 0xFFFFFFFFu; ++k) {
      ByteReader record = in_segment(references, reference, 16);
      const std::uint32_t target = record.u32();
      TypeLibrary::Implemented implemented;
      implemented.flags = record.u32();
      record.take(4);  // custom data
      reference = record.u32();
      if (target & 1) {  // a type of an imported library
        ByteReader import = in_segment(imports, target & ~3u, 12);
        import.take(4);  // flags
        const std::uint32_t file = import.u32();
        implemented.name = guid_at(import.u32()).to_string();
        const auto found = std::find(file_offsets_.begin(), file_offsets_.end(), file);
        if (found == file_offsets_.end()) reader_.fail("a type imported from no listed library");
        implemented.library = static_cast<std::int16_t>(found - file_offsets_.begin());
      } else {
        implemented.name = type_name(target);
      }
      type.implements.push_back(std::move(implemented));
    }
  }

  std::span<const std::uint8_t> bytes_;
  const std::string& origin_;
  ByteReader reader_;
  Extent segments_[count]{};
  std::vector<std::uint32_t> file_offsets_;
};

TypeLibrary read_msft(std::span<const std::uint8_t> bytes, const std::string& origin) {
  return MsftReader(bytes, origin).read();
}

}  // namespace

TypeLibrary read_type_library(std::span<const std::uint8_t> bytes, const std::string& origin) {
  if (bytes.size() >= 4 && bytes[0] == 'M' && bytes[1] == 'S' && bytes[2] == 'F' && bytes[3] == 'T')
    return read_msft(bytes, origin);
  ByteReader reader(bytes, "type library of " + origin);
  if (const auto format = reader.u16(); format != type_library_format)
    reader.fail("unknown format " + std::to_string(format));
  TypeLibrary library;
  library.name = read_text(reader);
  library.id = reader.guid();
  library.major_version = reader.u16();
  library.minor_version = reader.u16();
  library.locale = reader.u32();
  library.system = static_cast<SysKind>(reader.u32());
  library.help_file = read_text(reader);

  for (std::uint16_t n = reader.u16(); n > 0; --n) {
    TypeLibrary::Reference reference;
    reference.file = read_text(reader);
    reference.id = reader.guid();
    reference.major_version = reader.u16();
    reference.minor_version = reader.u16();
    library.references.push_back(std::move(reference));
  }
  for (std::uint16_t n = reader.u16(); n > 0; --n) {
    TypeLibrary::Type type;
    type.name = read_text(reader);
    type.kind = static_cast<TypeKind>(reader.u32());
    if (type.kind != TypeKind::dispatch && type.kind != TypeKind::coclass)
      reader.fail("type \"" + type.name + "\" has an unknown kind");
    type.id = reader.guid();
    type.flags = reader.u32();
    for (std::uint16_t k = reader.u16(); k > 0; --k) {
      TypeLibrary::Implemented implemented;
      implemented.name = read_text(reader);
      implemented.library = static_cast<std::int16_t>(reader.u16());
      implemented.flags = reader.u32();
      if (implemented.library < this_library || implemented.library >= std::ssize(library.references))
        reader.fail("\"" + implemented.name + "\" comes from no known library");
      type.implements.push_back(std::move(implemented));
    }
    library.types.push_back(std::move(type));
  }
  if (reader.remaining() != 0) reader.fail("trailing bytes");
  return library;
}

}  // namespace platform::runtime
