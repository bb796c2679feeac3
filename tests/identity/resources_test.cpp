// What the server object carries as resources, read as a host reads them,
// and the readers' answer to damaged data.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/runtime/picture.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/type_library.h"
#include "platform/runtime/version_info.h"
#include "server/registration.h"
#include "tests/identity/scratch.h"

namespace {

using host::Ptr;
namespace ids = server::registration;

const std::filesystem::path server_file = TOLVIS_SERVER_OBJECT;

class ServerResources : public ::testing::Test {
 protected:
  Ptr<platform::runtime::ServerLibrary> library = platform::runtime::load_server(server_file);
  platform::runtime::ResourceDirectory resources = library->resources();
};

TEST_F(ServerResources, LoadedObjectAndFileOnDiskCarryTheSameDirectory) {
  const auto loaded = resources.entries();
  const auto file = platform::runtime::file_resources(server_file);
  const auto on_disk = file.entries();
  std::vector<std::string> listing;
  ASSERT_EQ(loaded.size(), on_disk.size());
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    char language[8];
    std::snprintf(language, sizeof language, "%04X", loaded[i].language);
    listing.push_back(loaded[i].type + " " + loaded[i].name + " " + language);
    EXPECT_TRUE(std::ranges::equal(loaded[i].data, on_disk[i].data)) << listing.back();
  }
  std::ranges::sort(listing);  // a Windows image lists them by type number
  EXPECT_EQ(listing, (std::vector<std::string>{
                         "#14 #100 0409",  // icon groups
                         "#14 #101 0409",
                         "#16 #1 0409",  // version
                         "#3 #1 0409",   // icon images
                         "#3 #2 0409",
                         "#6 #63 0409",  // the string block of 1000
                         "TYPELIB #1 0000",
                         "_IID_DDDATAMODEL #1 0000",
                         "_IID_KERNELINFORMATION #1 0000",
                     }));
}

TEST_F(ServerResources, TypeLibraryDescribesBothClasses) {
  using enum platform::runtime::TypeKind;
  constexpr auto memberless_dual = platform::runtime::TYPEFLAG_FHIDDEN | platform::runtime::TYPEFLAG_FDUAL |
                                   platform::runtime::TYPEFLAG_FNONEXTENSIBLE |
                                   platform::runtime::TYPEFLAG_FOLEAUTOMATION;
#if defined(_WIN32)
  // As widl compiles it: the interfaces that the classes implement are
  // described in the library itself, and the dispatch interfaces are marked
  // dispatchable.
  constexpr std::uint32_t dispatchable = 0x1000;
  const platform::runtime::TypeLibrary expected{
      .name = "TOLVIS_R110e0101",
      .id = ids::library_id,
      .major_version = 1,
      .minor_version = 0,
      .locale = 0x0409,
      .system = sizeof(void*) == 8 ? platform::runtime::SysKind::win64 : platform::runtime::SysKind::win32,
      .help_file = "",
      .references = {{"stdole2.tlb", platform::runtime::LIBID_stdole, 2, 0}},
      .types = {
          {"_KernelInformation", dispatch, ids::IID__KernelInformation, memberless_dual | dispatchable, {}},
          {"KernelInformation",
           coclass,
           ids::CLSID_KernelInformation,
           platform::runtime::TYPEFLAG_FCANCREATE,
           {{"_KernelInformation", -1, platform::runtime::IMPLTYPEFLAG_FDEFAULT}, {"IKernelInformation", -1, 0}}},
          {"IKernelInformation", vtable, platform::runtime::IID_IKernelInformation, 0, {}},
          {"_DDDataModel", dispatch, ids::IID__DDDataModel, memberless_dual | dispatchable, {}},
          {"DDDataModel",
           coclass,
           ids::CLSID_DDDataModel,
           platform::runtime::TYPEFLAG_FCANCREATE,
           {{"_DDDataModel", -1, platform::runtime::IMPLTYPEFLAG_FDEFAULT}, {"IDDDataModel", -1, 0}}},
          {"IDDDataModel", vtable, platform::runtime::IID_IDDDataModel, 0, {}},
      }};
#else
  const platform::runtime::TypeLibrary expected{
      .name = "TOLVIS_R110e0101",
      .id = ids::library_id,
      .major_version = 1,
      .minor_version = 0,
      .locale = 0x0409,
      .system = platform::runtime::SysKind::win32,
      .help_file = "",
      .references = {{"stdole2.tlb", platform::runtime::LIBID_stdole, 2, 0},
                     {"NDQHartComps.dll", platform::runtime::LIBID_NDQHartComps, 0, 24}},
      .types = {
          {"_KernelInformation", dispatch, ids::IID__KernelInformation, memberless_dual, {}},
          {"KernelInformation",
           coclass,
           ids::CLSID_KernelInformation,
           platform::runtime::TYPEFLAG_FCANCREATE,
           {{"_KernelInformation", -1, platform::runtime::IMPLTYPEFLAG_FDEFAULT}, {"IKernelInformation", 1, 0}}},
          {"_DDDataModel", dispatch, ids::IID__DDDataModel, memberless_dual, {}},
          {"DDDataModel",
           coclass,
           ids::CLSID_DDDataModel,
           platform::runtime::TYPEFLAG_FCANCREATE,
           {{"_DDDataModel", -1, platform::runtime::IMPLTYPEFLAG_FDEFAULT}, {"IDDDataModel", 1, 0}}},
      }};
#endif
  EXPECT_EQ(
      platform::runtime::read_type_library(resources.get("TYPELIB", 1, platform::runtime::LANG_NEUTRAL), "server"),
      expected);
}

TEST_F(ServerResources, DefaultInterfaceIdentifiersAreLengthThenBytes) {
  const auto kernel_information = resources.get("_IID_KERNELINFORMATION", 1, platform::runtime::LANG_NEUTRAL);
  // E150987F-585D-4D2E-B501-1F52B954D3C6, the first three fields little-endian
  const std::vector<std::uint8_t> expected = {0x10, 0x00, 0x00, 0x00, 0x7F, 0x98, 0x50, 0xE1, 0x5D, 0x58,
                                              0x2E, 0x4D, 0xB5, 0x01, 0x1F, 0x52, 0xB9, 0x54, 0xD3, 0xC6};
  EXPECT_TRUE(std::ranges::equal(kernel_information, expected));

  const auto data_model = resources.get("_IID_DDDATAMODEL", 1, platform::runtime::LANG_NEUTRAL);
  ASSERT_EQ(data_model.size(), 20u);
  const auto iid = ids::IID__DDDataModel.bytes();
  EXPECT_TRUE(std::ranges::equal(data_model.subspan(4), iid));
}

TEST_F(ServerResources, MakersNameIsString1000) {
  EXPECT_EQ(platform::runtime::load_string(resources, 1000, platform::runtime::LANG_ENGLISH_US), "ORVATEK");
  for (std::uint16_t other : {999, 1001, 1008, 0})
    EXPECT_EQ(platform::runtime::load_string(resources, other, platform::runtime::LANG_ENGLISH_US), std::nullopt)
        << other;
  EXPECT_EQ(platform::runtime::load_string(resources, 1000, platform::runtime::LANG_NEUTRAL), std::nullopt);
}

TEST_F(ServerResources, VersionBlock) {
  const auto version = platform::runtime::read_version_info(
      resources.get(platform::runtime::RT_VERSION, 1, platform::runtime::LANG_ENGLISH_US), "server");
  EXPECT_EQ(version.fixed.file_version.to_string(), "1.4.188.39");
  EXPECT_EQ(version.fixed.product_version.to_string(), "1.4.0.188");
  EXPECT_EQ(version.fixed.flags, 0u);
  EXPECT_EQ(version.fixed.os, 0x00040004u) << "32-bit Windows";
  EXPECT_EQ(version.fixed.type, 2u) << "dynamic-link library";

  ASSERT_EQ(version.string_tables.size(), 1u);
  const auto& table = version.string_tables[0];
  EXPECT_EQ(table.language, 0x0409);
  EXPECT_EQ(table.code_page, 0x04B0);
  using Strings = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(table.strings, (Strings{
                               {"CompanyName", "Orvatek"},
                               {"ProductName", "Tensivo M / KRx 4x / V1.0 ... 1.2"},
                               {"FileVersion", "1.04.0188"},
                               {"ProductVersion", "1.4.188.39"},
                               {"InternalName", "TOLVIS_R110e0101"},
                               {"LegalCopyright", "Copyright \u00A9 Orvatek. All rights reserved."},
                               {"OriginalFilename", "TOLVIS_R110e0101.dll"},
                               {"OLESelfRegister", ""},
                           }));
  EXPECT_EQ(version.translations, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0x0409, 0x04B0}}));
}

TEST_F(ServerResources, IconsAreNewPicturesOfTheirGroups) {
  auto factory = library->class_factory(ids::CLSID_KernelInformation);
  Ptr<host::Unknown> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, platform::runtime::IID_IKernelInformation, object),
            platform::runtime::S_OK);
  auto info = host::query_interface<host::IKernelInformation>(object, "IKernelInformation");

  const auto pixel = [](const Ptr<host::IPicture>& picture, int x, int y) {
    const auto pixels = picture->Pixels();
    const auto at = static_cast<std::size_t>((y * picture->Width() + x) * 3);
    return std::vector<std::uint8_t>(pixels.begin() + at, pixels.begin() + at + 3);
  };
  const std::vector<std::uint8_t> white = {0xFF, 0xFF, 0xFF};

  const auto manufacturer = info->ManufacturerIcon(), device = info->DeviceIcon();
  for (const auto& [picture, size] : {std::pair{manufacturer, 32}, std::pair{device, 48}}) {
    EXPECT_EQ(picture->Width(), size);
    EXPECT_EQ(picture->Height(), size);
    EXPECT_EQ(picture->BitsPerPixel(), 24);
    EXPECT_EQ(picture->Pixels().size(), static_cast<std::size_t>(size * size * 3));
    EXPECT_EQ(pixel(picture, 0, 0), white);
  }
  EXPECT_NE(pixel(manufacturer, 16, 16), white) << "the mark in the middle";
  // Rows come top first: the device stands on its nut at the bottom.
  EXPECT_EQ(pixel(device, 24, 0), white);
  EXPECT_NE(pixel(device, 24, 46), white);

  EXPECT_NE(info->DeviceIcon(), device) << "a new picture each call";
  EXPECT_EQ(info->DeviceIcon()->Pixels(), device->Pixels());
}

#if defined(_WIN32)
// The server file cut short anywhere, or spoiled byte by byte in its
// headers: the resource section is read or refused, never read past.
TEST(ResourceReaders, DamagedImageFailsWithoutReadingOutside) {
  std::ifstream in(server_file, std::ios::binary);
  const std::vector<std::uint8_t> whole{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(whole.size(), 4096u);
  for (std::size_t n = 0; n < whole.size(); n += 997) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    try {
      const auto directory = platform::runtime::ResourceDirectory::from_pe(cut, false, "cut");
      for (const auto& entry : directory.entries())
        EXPECT_LE(entry.data.data() + entry.data.size(), cut.data() + cut.size());
    } catch (const host::Error&) {
    }
  }
  std::vector<std::uint8_t> spoiled = whole;
  for (std::size_t at = 0; at < 1024; ++at) {
    for (std::uint8_t bad : {0x00, 0x7F, 0xFF}) {
      const std::uint8_t good = std::exchange(spoiled[at], bad);
      try {
        const auto directory = platform::runtime::ResourceDirectory::from_pe(spoiled, false, "spoiled");
        for (const auto& entry : directory.entries())
          EXPECT_LE(entry.data.data() + entry.data.size(), spoiled.data() + spoiled.size());
      } catch (const host::Error&) {
      }
      spoiled[at] = good;
    }
  }
}
#else
TEST(ResourceReaders, DamagedDataFailsWithoutReadingOutside) {
  const auto resources = platform::runtime::file_resources(server_file);
  const auto entries = resources.entries();
  const auto whole = [&](const std::string& type) {
    for (const auto& entry : entries)
      if (entry.type == type) return entry.data;
    return std::span<const std::uint8_t>();
  };
  const auto type_library = whole("TYPELIB");
  const auto version = whole("#16");
  ASSERT_FALSE(type_library.empty());
  ASSERT_FALSE(version.empty());

  int refused = 0;
  for (std::size_t n = 0; n < type_library.size(); ++n, ++refused)
    EXPECT_THROW(platform::runtime::read_type_library(type_library.first(n), "cut"), host::Error) << n;
  for (std::size_t n = 0; n < version.size() - 3; ++n, ++refused)  // the last 3 may be padding
    EXPECT_THROW(platform::runtime::read_version_info(version.first(n), "cut"), host::Error) << n;
  EXPECT_EQ(refused, static_cast<int>(type_library.size() + version.size() - 3));

  // A directory cut short anywhere before its last data is refused.
  const auto directory = resources.bytes();
  const std::size_t last_data_end = entries.back().data.data() + entries.back().data.size() - directory.data();
  for (std::size_t n = 0; n < last_data_end; n += 7)
    EXPECT_THROW(platform::runtime::ResourceDirectory(directory.first(n), "cut"), host::Error) << n;

  // Every byte of its head and entries spoiled in turn: read or refused, never overrun.
  std::vector<std::uint8_t> spoiled(directory.begin(), directory.end());
  for (std::size_t at = 0; at < 4 + entries.size() * 20; ++at) {
    for (std::uint8_t bad : {0x00, 0x7F, 0xFF}) {
      const std::uint8_t good = std::exchange(spoiled[at], bad);
      try {
        platform::runtime::ResourceDirectory damaged(spoiled, "spoiled");
        for (const auto& entry : damaged.entries())
          EXPECT_LE(entry.data.data() + entry.data.size(), spoiled.data() + spoiled.size());
        (void)damaged.find("TYPELIB", 1, platform::runtime::LANG_NEUTRAL);
      } catch (const host::Error&) {
      }
      spoiled[at] = good;
    }
  }
}
#endif

TEST(ResourceReaders, FilesWithoutResources) {
  identity_test::ScratchFolder folder;
  identity_test::write_file(folder.path() / "text.so", "plain text");
  const auto failure = [](auto call) {
    try {
      call();
    } catch (const host::Error& e) {
      return e.number();
    }
    return 0u;
  };
  EXPECT_EQ(failure([&] { platform::runtime::file_resources(folder.path() / "text.so"); }),
            static_cast<std::uint32_t>(platform::runtime::ERROR_BAD_EXE_FORMAT));
  EXPECT_EQ(failure([] { platform::runtime::file_resources(TOLVIS_HOSTLIB_OBJECT); }),
            static_cast<std::uint32_t>(platform::runtime::ERROR_RESOURCE_DATA_NOT_FOUND));
  static const char inside_the_tests = 0;
  EXPECT_EQ(failure([] { platform::runtime::module_resources(&inside_the_tests); }),
            static_cast<std::uint32_t>(platform::runtime::ERROR_RESOURCE_DATA_NOT_FOUND));
}

TEST(Guid, ParsesRegistryAndPlainFormsOnly) {
  const auto expected =
      platform::runtime::Guid{0xE150987F, 0x585D, 0x4D2E, {0xB5, 0x01, 0x1F, 0x52, 0xB9, 0x54, 0xD3, 0xC6}};
  for (const char* text : {"{E150987F-585D-4D2E-B501-1F52B954D3C6}", "E150987F-585D-4D2E-B501-1F52B954D3C6",
                           "e150987f-585d-4d2e-b501-1f52b954d3c6"})
    EXPECT_EQ(platform::runtime::Guid::try_parse(text), expected) << text;
  EXPECT_EQ(expected.to_string(), "{E150987F-585D-4D2E-B501-1F52B954D3C6}");

  for (const char* text : {"", "{E150987F-585D-4D2E-B501-1F52B954D3C6", "E150987F-585D-4D2E-B501-1F52B954D3C",
                           "E150987F-585D-4D2E-B5011F52B954D3C6-", "E150987F 585D-4D2E-B501-1F52B954D3C6",
                           "G150987F-585D-4D2E-B501-1F52B954D3C6", "{E150987F-585D-4D2E-B501-1F52B954D3C6}}"})
    EXPECT_EQ(platform::runtime::Guid::try_parse(text), std::nullopt) << text;
}

}  // namespace
