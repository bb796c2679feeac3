// The workbench's password file: any text is one SHA-512-crypt line
// ($6$...) without its line end, or refused with a PasswordFileError.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tolvis/ui/password_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const auto hash = tolvis::ui::parse_password_hash(text, "fuzz");
    if (hash.rfind("$6$", 0) != 0 || hash.find_first_of("\r\n") != std::string::npos || hash.size() > text.size())
      std::abort();
  } catch (const tolvis::ui::PasswordFileError&) {
  }
  return 0;
}
