// The resources a server object carries, read as a host reads them: the
// directory (ours, or a Windows image's resource section), the string
// tables, the icons, the version block and the type library.
#include "host/error.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/resources.h"
#include "platform/runtime/type_library.h"
#include "platform/runtime/version_info.h"

namespace rt = platform::runtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    rt::read_version_info(bytes, "fuzz");
  } catch (const host::Error&) {
  }
  try {
    rt::read_type_library(bytes, "fuzz");
  } catch (const host::Error&) {
  }
  for (const bool mapped : {false, true}) {
    try {
      const auto image = rt::ResourceDirectory::from_pe(bytes, mapped, "fuzz");
      for (const auto& entry : image.entries()) (void)entry;
      (void)rt::load_string(image, 1000, rt::LANG_ENGLISH_US);
    } catch (const host::Error&) {
    }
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
