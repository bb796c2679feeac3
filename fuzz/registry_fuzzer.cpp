// The registration store read from a file that anything may have written:
// what it reads it writes back and reads again the same.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/error.h"
#include "platform/runtime/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto directory = [] {
    auto d = std::filesystem::temp_directory_path() / ("tolvis-fuzz-registry-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  const auto file = directory / "components.reg";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    const auto store = platform::runtime::Registry::load(file);
    store.save(file);
    if (platform::runtime::Registry::load(file) != store) std::abort();
  } catch (const host::Error&) {
  }
  return 0;
}
