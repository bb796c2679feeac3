// Loaded objects: where the object that holds some code was loaded from, and
// the resources it carries; loading and unloading them. One implementation
// per system (module_posix.cpp: ELF objects through the dynamic loader;
// module_windows.cpp: PE images through LoadLibrary), behind these functions.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/runtime/api.h"
#include "platform/runtime/resources.h"

namespace platform::runtime {

// The absolute path of the file of the loaded object (executable or shared
// object) that contains `address`, as it was loaded and whatever the current
// folder is now.
COM_API std::filesystem::path module_path(const void* address);
// The folder of that file, without a trailing separator.
COM_API std::string module_folder(const void* address);

// The resources of the loaded object that contains `address`, read from its
// mapped segments; fails when the object carries none.
COM_API ResourceDirectory module_resources(const void* address);
// The resources of an object file on disk, without loading it.
COM_API ResourceDirectory file_resources(const std::filesystem::path& file);

// Checks that `file` can be handed to the loader: a regular file (not a pipe
// or a device, which the loader would wait on), an object of this system
// whose parts lie inside the file. The loader maps a truncated object all
// the same, and the first touch of a page past its end kills the process
// (SIGBUS); this raises CO_E_DLLNOTFOUND, saying why, instead.
COM_API void check_loadable(const std::filesystem::path& file);

// The size of `file`, failing (CO_E_DLLNOTFOUND, saying why) unless it is
// a regular file: the first of check_loadable's checks on every system.
std::uintmax_t regular_file_size(const std::filesystem::path& file);

// The system's loader: a handle of the loaded file, or null with `why` set.
void* open_library(const std::filesystem::path& file, std::string& why);
void* library_symbol(void* handle, const char* name);
void close_library(void* handle);

}  // namespace platform::runtime
