// The resources that the server object carries: its type library, the
// identifiers of its classes' default interfaces, two icons, the maker's
// name as a string, and the version block.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/runtime/resource_writer.h"
#include "server/identity.h"
#include "server/registration.h"
#include "server_icon_files.h"

namespace server {

namespace {

using namespace registration;

// -- Type library -----------------------------------------------------------

// The second reference, where IKernelInformation and IDDDataModel come from.
constexpr std::int16_t ndq_hart_comps = 1;
constexpr std::uint32_t memberless_dual = platform::runtime::TYPEFLAG_FHIDDEN | platform::runtime::TYPEFLAG_FDUAL |
                                          platform::runtime::TYPEFLAG_FNONEXTENSIBLE |
                                          platform::runtime::TYPEFLAG_FOLEAUTOMATION;

constexpr platform::runtime::TypeLibrary type_library() {
  using enum platform::runtime::TypeKind;
  using platform::runtime::IMPLTYPEFLAG_FDEFAULT, platform::runtime::TYPEFLAG_FCANCREATE,
      platform::runtime::this_library;
  return {
      .name = std::string(library_name),
      .id = library_id,
      .major_version = library_major_version,
      .minor_version = library_minor_version,
      .locale = library_locale,
      .system = platform::runtime::SysKind::win32,
      .help_file = "",
      .references =
          {
              {"stdole2.tlb", platform::runtime::LIBID_stdole, 2, 0},
              {"NDQHartComps.dll", platform::runtime::LIBID_NDQHartComps, 0, 24},
          },
      .types =
          {
              // name               kind      identifier               flags                implements
              {"_KernelInformation", dispatch, IID__KernelInformation, memberless_dual, {}},
              {"KernelInformation",
               coclass,
               CLSID_KernelInformation,
               TYPEFLAG_FCANCREATE,
               {{"_KernelInformation", this_library, IMPLTYPEFLAG_FDEFAULT},
                {"IKernelInformation", ndq_hart_comps, 0}}},
              {"_DDDataModel", dispatch, IID__DDDataModel, memberless_dual, {}},
              {"DDDataModel",
               coclass,
               CLSID_DDDataModel,
               TYPEFLAG_FCANCREATE,
               {{"_DDDataModel", this_library, IMPLTYPEFLAG_FDEFAULT}, {"IDDDataModel", ndq_hart_comps, 0}}},
          },
  };
}

// Every registered class is a creatable class of the type library whose
// default interface is the one it registers.
constexpr bool type_library_matches_registration() {
  const auto library = type_library();
  for (const platform::runtime::ClassEntry& entry : classes) {
    bool found = false;
    for (const auto& type : library.types) {
      if (type.name != entry.name) continue;
      const auto& default_interface = type.implements.front();
      found = type.kind == platform::runtime::TypeKind::coclass && type.id == entry.clsid &&
              default_interface.flags == platform::runtime::IMPLTYPEFLAG_FDEFAULT;
      for (const auto& candidate : library.types)
        if (candidate.name == default_interface.name)
          found = found && candidate.kind == platform::runtime::TypeKind::dispatch &&
                  candidate.id == entry.default_interface;
    }
    if (!found) return false;
  }
  return true;
}
static_assert(type_library_matches_registration());

// -- Version block ----------------------------------------------------------

constexpr platform::runtime::VersionInfo version_info() {
  return {
      .fixed =
          {
              .file_version = {identity::version_major, identity::version_minor, identity::version_build,
                               identity::version_revision},
              .product_version = {identity::version_major, identity::version_minor, 0, identity::version_build},
              .flags_mask = platform::runtime::VS_FFI_FILEFLAGSMASK,
              .flags = 0,
              .os = platform::runtime::VOS_NT_WINDOWS32,
              .type = platform::runtime::VFT_DLL,
              .subtype = 0,
          },
      .string_tables = {{platform::runtime::LANG_ENGLISH_US,
                         platform::runtime::CP_UNICODE,
                         {
                             {"CompanyName", std::string(identity::manufacturer_name)},
                             {"ProductName", std::string(identity::device_name)},
                             {"FileVersion", std::string(identity::file_version_text)},
                             {"ProductVersion", std::string(identity::version_text)},
                             {"InternalName", std::string(identity::internal_name)},
                             {"LegalCopyright", "Copyright \u00A9 " + std::string(identity::manufacturer_name) +
                                                    ". All rights reserved."},
                             {"OriginalFilename", std::string(identity::file_name)},
                             {"OLESelfRegister", ""},  // marks the file as self-registering
                         }}},
      .translations = {{platform::runtime::LANG_ENGLISH_US, platform::runtime::CP_UNICODE}},
  };
}

// -- Icons ------------------------------------------------------------------

// The two icons are the files server/icons/*.ico, which the Windows build
// compiles as they are; the build embeds their bytes here
// (server_icon_files.h, made by CMake).
constexpr std::span<const std::uint8_t> manufacturer_icon_file(icon_files::manufacturer);
constexpr std::span<const std::uint8_t> device_icon_file(icon_files::device);

// -- Directory --------------------------------------------------------------

constexpr std::uint16_t manufacturer_icon_image = 1;
constexpr std::uint16_t device_icon_image = 2;

constexpr std::vector<std::uint8_t> resource_directory() {
  using namespace platform::runtime;
  const auto manufacturer_icon = rc::icon_file_image(manufacturer_icon_file);
  const auto device_icon = rc::icon_file_image(device_icon_file);
  return rc::directory({
      // type                      name  language          content
      {"TYPELIB", 1, LANG_NEUTRAL, rc::type_library(type_library())},
      {"_IID_DDDATAMODEL", 1, LANG_NEUTRAL, rc::interface_id(IID__DDDataModel)},
      {"_IID_KERNELINFORMATION", 1, LANG_NEUTRAL, rc::interface_id(IID__KernelInformation)},
      {RT_ICON, manufacturer_icon_image, LANG_ENGLISH_US, manufacturer_icon},
      {RT_ICON, device_icon_image, LANG_ENGLISH_US, device_icon},
      {RT_GROUP_ICON, manufacturer_icon_group, LANG_ENGLISH_US,
       rc::icon_file_group(manufacturer_icon_file, manufacturer_icon_image)},
      {RT_GROUP_ICON, device_icon_group, LANG_ENGLISH_US,
       rc::icon_file_group(device_icon_file, device_icon_image)},
      rc::string_block(1000, "ORVATEK", LANG_ENGLISH_US),
      {RT_VERSION, 1, LANG_ENGLISH_US, rc::version_block(version_info())},
  });
}

// In a note segment, where platform::runtime::module_resources finds it in the loaded file.
[[gnu::used, gnu::section(".note.tolvis.resources")]] alignas(4) constexpr auto resource_note =
    platform::runtime::rc::note<resource_directory().size()>(resource_directory());

}  // namespace

}  // namespace server
