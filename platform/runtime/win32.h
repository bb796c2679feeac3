// The few Win32 calls that the runtime makes, behind plain C++ types:
// <windows.h> defines as macros many of the names that the runtime defines
// as constants (S_OK, RT_ICON, ...), so only win32_windows.cpp includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::runtime::win32 {

// The base address of the loaded image that holds `address`, or null.
const void* image_base(const void* address);
// SizeOfImage of a loaded image's headers.
std::size_t image_size(const void* base);
// The full file name of a loaded image, or empty.
std::wstring image_file_name(const void* base);

// LoadLibraryEx with the library's own folder searched first; null and
// `why` set on failure.
void* load_library(const std::wstring& file, std::string& why);
void* library_symbol(void* handle, const char* name);
void free_library(void* handle);

// The registry under HKEY_CLASSES_ROOT, as a process writes and reads it:
// registrations go to HKEY_LOCAL_MACHINE\Software\Classes when the process
// runs elevated, else to HKEY_CURRENT_USER\Software\Classes; reading sees
// both, the user's first.
struct RegistryValue {
  std::string key;   // "CLSID\{...}\InprocServer32"
  std::string name;  // empty: the key's default value
  std::string value;
};
bool is_elevated();
std::string classes_root_name();  // where registrations go, for messages
// Each returns an empty text on success, else what failed.
std::string write_class_values(const std::vector<RegistryValue>& values);
std::string delete_class_tree(const std::string& key);
std::optional<std::string> read_class_value(const std::string& key, const std::string& name);

}  // namespace platform::runtime::win32
