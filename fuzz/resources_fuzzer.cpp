// The resources a server object carries, read as a host reads them: the
// directory, the string tables, the icons and the version block.
#include "host/error.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/resources.h"
#include "platform/runtime/version_info.h"

namespace rt = platform::runtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    rt::read_version_info(bytes, "fuzz");
  } catch (const host::Error&) {
  }
  try {
    const rt::ResourceDirectory directory(bytes, "fuzz");
    for (const auto& entry : directory.entries()) {
      (void)entry;
    }
    for (std::uint16_t id : {0, 1, 15, 16, 100})
      for (std::uint16_t language : {rt::LANG_NEUTRAL, rt::LANG_ENGLISH_US}) {
        try {
          rt::load_string(directory, id, language);
        } catch (const host::Error&) {
        }
        try {
          rt::picture_from_icon(directory, id, language);
        } catch (const host::Error&) {
        }
      }
    if (const auto version = directory.find(rt::RT_VERSION, 1, rt::LANG_NEUTRAL)) {
      try {
        rt::read_version_info(*version, "fuzz");
      } catch (const host::Error&) {
      }
    }
  } catch (const host::Error&) {
  }
  return 0;
}
