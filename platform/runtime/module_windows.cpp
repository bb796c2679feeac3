// Loaded objects on Windows: PE images, loaded with LoadLibrary; their
// resources read from the resource section as the loader mapped it.
#include <algorithm>
#include <fstream>

#include "platform/runtime/module.h"
#include "platform/runtime/result.h"
#include "platform/runtime/win32.h"

namespace platform::runtime {

namespace {

// win32::image_base gives null for an address that lies outside every loaded image.
const void* base_of(const void* address) {
  const void* base = win32::image_base(address);
  if (!base) raise(E_FAIL, "Module", "no loaded object holds the address");
  return base;
}

// Little-endian fields of a file's headers.
std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  // The bytes are promoted to int before the shifts. The top byte is cast first, so shifting it by
  // 24 stays in unsigned range.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
std::uint16_t u16_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

std::filesystem::path module_path(const void* address) {
  const std::wstring name = win32::image_file_name(base_of(address));
  if (name.empty()) raise(E_FAIL, "Module", "cannot tell where the object was loaded from");
  return std::filesystem::path(name).lexically_normal();
}

std::string module_folder(const void* address) { return module_path(address).parent_path().string(); }

ResourceDirectory module_resources(const void* address) {
  // The loader mapped the headers and every section at their relative
  // virtual addresses, SizeOfImage bytes in all.
  const auto* base = static_cast<const std::uint8_t*>(base_of(address));
  // true makes from_pe look sections up by virtual address in this mapped view. No owner is
  // passed, because the loaded image itself backs the bytes.
  const std::span<const std::uint8_t> image(base, win32::image_size(base));
  return ResourceDirectory::from_pe(image, true, module_path(address).string());
}

ResourceDirectory file_resources(const std::filesystem::path& file) {
  const auto bytes = read_whole_file(file);
  if (!is_pe_image(*bytes))
    raise(ERROR_BAD_EXE_FORMAT, "Resources", file.string() + " is not a Windows executable image (no MZ header)");
  // false makes from_pe look sections up by file offset. The buffer is passed too, so the
  // directory keeps the file's contents alive.
  return ResourceDirectory::from_pe(*bytes, false, file.string(), bytes);
}

void check_loadable(const std::filesystem::path& file) {
  const auto size = regular_file_size(file);
  const auto damaged = [&](const std::string& why) {
    raise(CO_E_DLLNOTFOUND, "LoadServer", "cannot load " + file.string() + ": " + why);
  };
  std::ifstream in(file, std::ios::binary);
  // At most the first 4096 bytes are read, so the headers and the section table must lie within
  // them.
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uintmax_t>(size, 4096)));
  if (!in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size())) || head.size() < 0x40 ||
      head[0] != 'M' || head[1] != 'Z')
    damaged("not a Windows executable image");
  // The word at 0x3C gives the offset of the PE signature. The 24 bytes of signature and file
  // header must follow it within what was read.
  const std::size_t pe = u32_at(head, 0x3C);
  if (pe > head.size() - 24 || u32_at(head, pe) != 0x00004550) damaged("its headers lie outside the file (truncated?)");
  // The section count is at signature + 6 and the optional header's size at + 20. The section
  // table follows the optional header.
  const std::uint16_t sections = u16_at(head, pe + 6);
  const std::size_t table = pe + 24 + u16_at(head, pe + 20);
  // The optional header's magic is 0x20B for a 64-bit image and 0x10B for a 32-bit one. It must
  // match the pointer size of this process.
  if (pe + 26 > head.size() || u16_at(head, pe + 24) != (sizeof(void*) == 8 ? 0x20B : 0x10B))
    damaged("not an image for this process's architecture");
  // Each entry of the section table is 40 bytes long.
  if (table + std::size_t{sections} * 40 > head.size()) damaged("its section table lies outside the headers");
  for (std::uint16_t i = 0; i < sections; ++i) {
    // An entry holds the section's raw data size at +16 and its file offset at +20. Each section's
    // raw data must end within the file.
    const std::uint32_t raw_size = u32_at(head, table + i * 40 + 16), raw_at = u32_at(head, table + i * 40 + 20);
    // For example, in a 50000-byte file, a section at 49152 with 4096 raw bytes ends at 53248 and
    // is refused.
    if (raw_at > size || raw_size > size - raw_at)
      damaged("the file is " + std::to_string(size) + " bytes, but section " + std::to_string(i) + " ends at byte " +
              std::to_string(std::uintmax_t{raw_at} + raw_size) + " (truncated or damaged)");
  }
}

void* open_library(const std::filesystem::path& file, std::string& why) {
  // The server's own libraries are found beside it, as Windows finds a
  // program's libraries beside the program.
  return win32::load_library(file.wstring(), why);
}

void* library_symbol(void* handle, const char* name) { return win32::library_symbol(handle, name); }

void close_library(void* handle) { win32::free_library(handle); }

}  // namespace platform::runtime
