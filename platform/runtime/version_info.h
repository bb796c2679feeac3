// The version block of a server file (RT_VERSION), in the original
// platform's layout: a fixed part of numbers, then string tables of
// key/value texts per language and code page, then the translations.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/api.h"

namespace platform::runtime {

inline constexpr std::uint32_t VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr std::uint32_t VS_FFI_STRUCVERSION = 0x00010000;
inline constexpr std::uint32_t VS_FFI_FILEFLAGSMASK = 0x0000003F;
inline constexpr std::uint32_t VOS_NT_WINDOWS32 = 0x00040004;
inline constexpr std::uint32_t VFT_DLL = 0x00000002;
inline constexpr std::uint16_t CP_UNICODE = 0x04B0;  // code page 1200

// Four version numbers packed in two words: 1.4.188.39 is 0x00010004, 0x00BC0027.
struct FourPartVersion {
  std::uint16_t major = 0, minor = 0, build = 0, revision = 0;

  constexpr std::uint32_t high() const { return static_cast<std::uint32_t>(major) << 16 | minor; }
  constexpr std::uint32_t low() const { return static_cast<std::uint32_t>(build) << 16 | revision; }
  static constexpr FourPartVersion from(std::uint32_t high, std::uint32_t low) {
    return {static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high),
            static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low)};
  }
  COM_API std::string to_string() const;  // "1.4.188.39"
  friend constexpr bool operator==(const FourPartVersion&, const FourPartVersion&) = default;
};

struct FixedFileInfo {
  FourPartVersion file_version;
  FourPartVersion product_version;
  std::uint32_t flags_mask = VS_FFI_FILEFLAGSMASK;
  std::uint32_t flags = 0;
  std::uint32_t os = 0;
  std::uint32_t type = 0;
  std::uint32_t subtype = 0;
  friend constexpr bool operator==(const FixedFileInfo&, const FixedFileInfo&) = default;
};

struct VersionStringTable {
  std::uint16_t language = 0;
  std::uint16_t code_page = 0;
  std::vector<std::pair<std::string, std::string>> strings;  // in the block's order
  friend constexpr bool operator==(const VersionStringTable&, const VersionStringTable&) = default;
};

struct VersionInfo {
  FixedFileInfo fixed;
  std::vector<VersionStringTable> string_tables;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;  // language, code page

  // The text of `key` in the first string table that has it.
  COM_API std::optional<std::string> string(std::string_view key) const;
  friend constexpr bool operator==(const VersionInfo&, const VersionInfo&) = default;
};

// Reads a version block; a damaged block fails (ERROR_INVALID_DATA) naming
// `origin`.
COM_API VersionInfo read_version_info(std::span<const std::uint8_t> block, const std::string& origin);

}  // namespace platform::runtime
