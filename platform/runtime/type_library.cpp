#include "platform/runtime/type_library.h"

#include <iterator>

#include "platform/runtime/byte_reader.h"

namespace platform::runtime {

namespace {

std::string read_text(ByteReader& reader) {
  const auto bytes = reader.take(reader.u16());
  return {bytes.begin(), bytes.end()};
}

}  // namespace

TypeLibrary read_type_library(std::span<const std::uint8_t> bytes, const std::string& origin) {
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
