/*
 * Finds and inspects ELF objects through the dynamic loader. module_path asks dladdr for the
 * object that holds an address and falls back on /proc/self/maps when the loader knows it only by
 * a relative name. module_resources walks the loaded objects with dl_iterate_phdr, and
 * file_resources reads a file whole and walks its program headers; both search PT_NOTE segments
 * with find_resource_note for the descriptor that holds the resource directory. check_loadable
 * reads only the ELF header and program headers, so it can reject a damaged file before dlopen is
 * called. open_library, library_symbol and close_library wrap dlopen, dlsym and dlclose.
 */
#include "platform/runtime/module.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/runtime/result.h"

namespace platform::runtime {

namespace {

// The file mapped at `address`, as the kernel names it: the fallback for an
// object that the loader knows only by a relative name.
std::optional<std::filesystem::path> mapped_file(const void* address) {
  // Each maps line has the form "start-end perms offset dev inode [path]", with hex addresses. The
  // first range that holds the address decides the result.
  std::ifstream maps("/proc/self/maps");
  const auto wanted = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::uintptr_t start = 0, end = 0;
    char dash = 0;
    std::string permissions, offset, device, inode;
    fields >> std::hex >> start >> dash >> end >> permissions >> offset >> device >> inode;
    // A line that does not parse, or a range that does not hold the address, is skipped. The end
    // of a range is exclusive.
    if (!fields || wanted < start || wanted >= end) continue;
    std::string path;
    std::getline(fields >> std::ws, path);
    // Anonymous mappings and pseudo-names such as [heap] do not start with '/', so they give
    // nullopt.
    if (!path.empty() && path.front() == '/') return std::filesystem::path(path);
    return std::nullopt;
  }
  return std::nullopt;
}

// The descriptor of our resource note among the notes of one note segment.
std::optional<std::span<const std::uint8_t>> find_resource_note(std::span<const std::uint8_t> notes,
                                                                std::size_t alignment) {
  // Rounds a size up to the note alignment. With an alignment of 4, a 5-byte name takes 8 bytes,
  // so the descriptor starts 12 + 8 = 20 bytes into the entry.
  const auto padded = [alignment](std::size_t n) { return (n + alignment - 1) / alignment * alignment; };
  std::size_t at = 0;
  // Each note starts with three 32-bit words (name size, descriptor size, type), read in host byte
  // order. When fewer than 12 bytes are left, the search ends.
  while (notes.size() - at >= 12) {
    std::uint32_t name_size, desc_size, type;
    std::memcpy(&name_size, notes.data() + at, 4);
    std::memcpy(&desc_size, notes.data() + at + 4, 4);
    std::memcpy(&type, notes.data() + at + 8, 4);
    const std::size_t name_at = at + 12;
    // Each size is compared with the bytes that remain rather than added to an offset, so a
    // damaged size cannot wrap around and pass.
    if (name_size > notes.size() - name_at) return std::nullopt;
    const std::size_t desc_at = name_at + padded(name_size);
    if (desc_at > notes.size() || desc_size > notes.size() - desc_at) return std::nullopt;
    const std::string_view name(reinterpret_cast<const char*>(notes.data() + name_at), name_size);
    // The name must be exactly resource_note_owner followed by one NUL. Padding is not counted in
    // name_size.
    if (type == resource_note_type && name.size() == resource_note_owner.size() + 1 &&
        name.substr(0, resource_note_owner.size()) == resource_note_owner && name.back() == '\0')
      return notes.subspan(desc_at, desc_size);
    at = desc_at + padded(desc_size);
    if (at > notes.size()) return std::nullopt;
  }
  return std::nullopt;
}

// A note segment aligned to 8 pads its entries to 8 bytes. Any other alignment, including 0 or 1,
// is treated as 4.
std::size_t note_alignment(std::uint64_t segment_alignment) { return segment_alignment == 8 ? 8 : 4; }

// State shared by module_resources and visit_module. found records that some object maps the
// address, and directory holds that object's resource note if one was seen.
struct ModuleSearch {
  std::uintptr_t address;
  bool found = false;
  std::optional<std::span<const std::uint8_t>> directory;
};

int visit_module(dl_phdr_info* info, std::size_t, void* data) {
  auto& search = *static_cast<ModuleSearch*>(data);
  bool contains = false;
  // Only PT_LOAD segments count. dlpi_addr is the object's load bias. The test subtracts before it
  // compares, so address - start cannot overflow.
  for (int i = 0; i < info->dlpi_phnum && !contains; ++i) {
    const auto& segment = info->dlpi_phdr[i];
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    contains = segment.p_type == PT_LOAD && search.address >= start && search.address - start < segment.p_memsz;
  }
  if (!contains) return 0;
  search.found = true;
  // Searches only the note segments of the object that holds the address, and stops at the first
  // one that carries the resource note.
  for (int i = 0; i < info->dlpi_phnum && !search.directory; ++i) {
    const auto& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) continue;
    // In memory, a note segment spans p_memsz bytes at its biased virtual address.
    const auto* start = reinterpret_cast<const std::uint8_t*>(info->dlpi_addr + segment.p_vaddr);
    search.directory = find_resource_note({start, segment.p_memsz}, note_alignment(segment.p_align));
  }
  // Returning 1 stops dl_iterate_phdr at the first object that holds the address, whether or not
  // that object carries resources.
  return 1;
}

}  // namespace

std::filesystem::path module_path(const void* address) {
  Dl_info info{};
  // dladdr returns 0 when no loaded object covers the address.
  if (!dladdr(address, &info) || !info.dli_fname) raise(E_FAIL, "Module", "no loaded object holds the address");
  std::filesystem::path path = info.dli_fname;
  // A loader name is relative to the folder that was current at load time;
  // the kernel's name of the mapping is not.
  if (!path.is_absolute()) {
    auto mapped = mapped_file(address);
    if (!mapped) raise(E_FAIL, "Module", "cannot tell where " + path.string() + " was loaded from");
    path = std::move(*mapped);
  }
  // lexically_normal removes "." and ".." parts without touching the file system, so symbolic
  // links stay as they were named.
  return path.lexically_normal();
}

std::string module_folder(const void* address) { return module_path(address).parent_path().string(); }

ResourceDirectory module_resources(const void* address) {
  ModuleSearch search{reinterpret_cast<std::uintptr_t>(address), false, std::nullopt};
  dl_iterate_phdr(visit_module, &search);
  if (!search.found) raise(E_FAIL, "Module", "no loaded object holds the address");
  const std::string origin = module_path(address).string();
  // An object that is loaded but carries no note fails with its own error, distinct from an
  // address that no object holds.
  if (!search.directory) raise(ERROR_RESOURCE_DATA_NOT_FOUND, "Resources", origin + " carries no resources");
  // No owning buffer is passed, because the directory reads straight from the loaded object's
  // mapped memory.
  return ResourceDirectory(*search.directory, origin);
}

ResourceDirectory file_resources(const std::filesystem::path& file) {
  // The buffer is passed to the returned directory along with the view into it, so the directory
  // keeps the file's bytes alive.
  const auto bytes = read_whole_file(file);
  const std::span<const std::uint8_t> image(*bytes);
  // A PE image is parsed as one even here; false says its sections are laid out as in the file,
  // not as mapped.
  if (is_pe_image(image)) return ResourceDirectory::from_pe(image, false, file.string(), bytes);
  const auto not_an_object = [&](const char* why) {
    raise(ERROR_BAD_EXE_FORMAT, "Resources", file.string() + " is not a 64-bit ELF object (" + why + ")");
  };
  if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0)
    not_an_object("no ELF header");
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) not_an_object("other class");
  // The count is checked by dividing the bytes after e_phoff by the entry size, so e_phnum times
  // the entry size never has to be computed and cannot overflow.
  if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phoff > image.size() ||
      header.e_phnum > (image.size() - header.e_phoff) / sizeof(Elf64_Phdr))
    not_an_object("program headers outside the file");

  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type != PT_NOTE) continue;
    if (segment.p_offset > image.size() || segment.p_filesz > image.size() - segment.p_offset)
      not_an_object("a note segment outside the file");
    // On disk, a note segment is located by p_offset and p_filesz. The first note segment that
    // holds the resource note wins.
    if (auto directory =
            find_resource_note(image.subspan(segment.p_offset, segment.p_filesz), note_alignment(segment.p_align)))
      return ResourceDirectory(*directory, file.string(), bytes);
  }
  raise(ERROR_RESOURCE_DATA_NOT_FOUND, "Resources", file.string() + " carries no resources");
}

void check_loadable(const std::filesystem::path& file) {
  const auto size = regular_file_size(file);
  const auto damaged = [&](const std::string& why) {
    raise(CO_E_DLLNOTFOUND, "LoadServer", "cannot load " + file.string() + ": " + why);
  };
  std::ifstream in(file, std::ios::binary);
  Elf64_Ehdr header{};
  if (size < sizeof header || !in.read(reinterpret_cast<char*>(&header), sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    damaged("not an ELF object");
  if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
    damaged("not a 64-bit little-endian ELF object");
  if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phoff > size ||
      header.e_phnum > (size - header.e_phoff) / sizeof(Elf64_Phdr))
    damaged("its program headers lie outside the file (truncated?)");
  in.seekg(static_cast<std::streamoff>(header.e_phoff));
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) damaged("its program headers cannot be read");
    // Only loadable, dynamic and note segments must lie within the file; segments of any other
    // type are skipped.
    if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC && segment.p_type != PT_NOTE) continue;
    // For example, in a 10000-byte file, a segment at offset 8192 with 4096 bytes in the file ends
    // at byte 12288 and is refused.
    if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)
      damaged("the file is " + std::to_string(size) + " bytes, but segment " + std::to_string(i) + " ends at byte " +
              std::to_string(segment.p_offset + segment.p_filesz) + " (truncated or damaged)");
  }
}

void* open_library(const std::filesystem::path& file, std::string& why) {
  // RTLD_NOW resolves every symbol at load time, so a missing symbol fails here rather than at its
  // first call. RTLD_LOCAL keeps the server's symbols from resolving those of objects loaded
  // later.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  // dlerror's text is copied into `why` before any later dl call can replace it.
  if (!handle) why = dlerror();
  return handle;
}

void* library_symbol(void* handle, const char* name) { return dlsym(handle, name); }

void close_library(void* handle) { dlclose(handle); }

}  // namespace platform::runtime
