// Who made this server object, what it describes, and its version: the one
// place for the texts that KernelInformation reports and the version block
// carries. The build takes its version (major.minor.build) from here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace server::identity {

inline constexpr std::string_view manufacturer_name = "Orvatek";
inline constexpr std::string_view device_name = "Tensivo M / KRx 4x / V1.0 ... 1.2";
inline constexpr std::string_view device_description = "Pressure (Absolute/Relative)";

// The file name under which hosts know the server object, and without its
// extension.
inline constexpr std::string_view internal_name = "TOLVIS_R110e0101";
inline constexpr std::string_view file_name = "TOLVIS_R110e0101.dll";

// Version 1.4, build 188, revision 39. The build system reads these three
// lines; keep their form.
inline constexpr std::uint16_t version_major = 1;
inline constexpr std::uint16_t version_minor = 4;
inline constexpr std::uint16_t version_build = 188;
inline constexpr std::uint16_t version_revision = 39;

// The version as the version block and KernelInformation spell it.
inline constexpr std::string_view version_text = "1.4.188.39";
inline constexpr std::string_view file_version_text = "1.04.0188";  // major.minor(2 digits).build(4 digits)
inline constexpr std::string_view local_version = " 1.4.188.39";    // the leading blank belongs to it

namespace detail {

// `text` starts with the decimal digits of `n`, padded with zeros to `width`;
// returns the rest, or a null view when it does not.
constexpr std::string_view number_then(std::string_view text, unsigned n, std::size_t width = 1) {
  char digits[8]{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count < width) digits[count++] = '0';
  if (text.size() < count) return {};
  for (std::size_t i = 0; i < count; ++i)
    if (text[i] != digits[count - 1 - i]) return {};
  return text.substr(count);
}
constexpr std::string_view dot_then(std::string_view text) {
  return !text.empty() && text.front() == '.' ? text.substr(1) : std::string_view{};
}
constexpr bool spells(std::string_view text, std::initializer_list<std::pair<unsigned, std::size_t>> parts) {
  bool first = true;
  for (auto [n, width] : parts) {
    if (!first) {
      if (text.data() == nullptr) return false;
      text = dot_then(text);
    }
    if (text.data() == nullptr) return false;
    text = number_then(text, n, width);
    first = false;
  }
  return text.data() != nullptr && text.empty();
}

}  // namespace detail

static_assert(detail::spells(version_text,
                             {{version_major, 1}, {version_minor, 1}, {version_build, 1}, {version_revision, 1}}));
static_assert(detail::spells(file_version_text, {{version_major, 1}, {version_minor, 2}, {version_build, 4}}));
static_assert(local_version.substr(0, 1) == " " && local_version.substr(1) == version_text);
static_assert(file_name.substr(0, internal_name.size()) == internal_name &&
              file_name.substr(internal_name.size()) == ".dll");

}  // namespace server::identity
