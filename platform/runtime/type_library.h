// The description of a server's type library (resource TYPELIB 1): the
// library, the libraries it refers to, and its types with their kinds,
// flags and implemented interfaces.
//
// Two forms are read: the original platform's type-library files ("MSFT",
// as a Windows server object carries it, compiled by widl), and a compact
// description of our own, which servers on other systems carry. The latter,
// all numbers little-endian, a text a u16 byte count and UTF-8:
//
//   u16 format (1), text name, guid, u16 major, u16 minor, u32 locale,
//   u32 system kind, text help file,
//   u16 count, per reference: text file, guid, u16 major, u16 minor
//   u16 count, per type: text name, u32 kind, guid, u32 flags,
//     u16 count, per implemented type: text name, i16 library, u32 flags
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/runtime/api.h"
#include "platform/runtime/guid.h"

namespace platform::runtime {

// The original platform's type kinds, system kinds and flags.
// `vtable`: an interface called through its table of functions
// (TKIND_INTERFACE).
enum class TypeKind : std::uint32_t { vtable = 3, dispatch = 4, coclass = 5 };
enum class SysKind : std::uint32_t { win16 = 0, win32 = 1, mac = 2, win64 = 3 };

inline constexpr std::uint32_t TYPEFLAG_FCANCREATE = 0x0002;
inline constexpr std::uint32_t TYPEFLAG_FHIDDEN = 0x0010;
inline constexpr std::uint32_t TYPEFLAG_FDUAL = 0x0040;
inline constexpr std::uint32_t TYPEFLAG_FNONEXTENSIBLE = 0x0080;
inline constexpr std::uint32_t TYPEFLAG_FOLEAUTOMATION = 0x0100;
inline constexpr std::uint32_t IMPLTYPEFLAG_FDEFAULT = 0x0001;

inline constexpr std::uint16_t type_library_format = 1;

struct TypeLibrary {
  struct Reference {
    std::string file;
    Guid id;
    std::uint16_t major_version = 0;
    std::uint16_t minor_version = 0;
    friend constexpr bool operator==(const Reference&, const Reference&) = default;
  };
  // An implemented interface: a type of this library (library -1) or of the
  // reference with that index.
  struct Implemented {
    std::string name;
    std::int16_t library = -1;
    std::uint32_t flags = 0;
    friend constexpr bool operator==(const Implemented&, const Implemented&) = default;
  };
  struct Type {
    std::string name;
    TypeKind kind = TypeKind::dispatch;
    Guid id;
    std::uint32_t flags = 0;
    std::vector<Implemented> implements;
    friend constexpr bool operator==(const Type&, const Type&) = default;
  };

  std::string name;
  Guid id;
  std::uint16_t major_version = 0;
  std::uint16_t minor_version = 0;
  std::uint32_t locale = 0;
  SysKind system = SysKind::win32;
  std::string help_file;
  std::vector<Reference> references;
  std::vector<Type> types;
  friend constexpr bool operator==(const TypeLibrary&, const TypeLibrary&) = default;
};

inline constexpr std::int16_t this_library = -1;

// Reads a type library in either form; a damaged one fails
// (ERROR_INVALID_DATA) naming `origin`. Of an "MSFT" file it reads the
// interfaces, dispatch interfaces and classes (other kinds of type are
// skipped); an interface that a class takes from another library is named
// by its identifier.
COM_API TypeLibrary read_type_library(std::span<const std::uint8_t> bytes, const std::string& origin);

}  // namespace platform::runtime
