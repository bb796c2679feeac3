// The key file of HART-IP version 2 security: any text is a key of 16 to 64
// bytes with a printable identity, or refused with a LinkError.
#include <cstdlib>
#include <string>

#include "tolvis/links/link_error.h"
#include "tolvis/links/psk_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const auto psk = tolvis::links::parse_psk(text, "fuzz");
    if (psk.identity.empty() || psk.identity.size() > tolvis::links::max_psk_identity ||
        psk.key.size() < tolvis::links::min_psk_bytes || psk.key.size() > tolvis::links::max_psk_bytes)
      std::abort();
  } catch (const tolvis::links::LinkError&) {
  }
  return 0;
}
