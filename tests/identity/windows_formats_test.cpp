// The Windows forms of a server object's resources, read on any system: a
// PE image's resource section (tests/identity/data/resources.dll, made by
// mingw-w64 from resources.rc beside it) and the type library that widl
// compiles for the Windows server object (TOLVIS_R110e0101.tlb).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "host/error.h"
#include "platform/runtime/module.h"
#include "platform/runtime/type_library.h"
#include "platform/runtime/version_info.h"
#include "server/registration.h"

namespace {

namespace rt = platform::runtime;

const std::filesystem::path data = std::filesystem::path(TOLVIS_TEST_SOURCE_DIR) / "identity" / "data";

std::vector<std::uint8_t> bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WindowsFormats, ResourceSectionOfAnImage) {
  const auto resources = rt::file_resources(data / "resources.dll");
  EXPECT_EQ(rt::load_string(resources, 1000, rt::LANG_ENGLISH_US), "ORVATEK");
  const auto version = rt::read_version_info(resources.get(rt::RT_VERSION, 1, rt::LANG_ENGLISH_US), "test");
  EXPECT_EQ(version.fixed.file_version.to_string(), "1.4.188.39");
  EXPECT_EQ(version.string("FileVersion"), "1.04.0188");
  const auto custom = resources.get("_IID_X", 1, rt::LANG_ENGLISH_US);
  ASSERT_EQ(custom.size(), 20u);
  EXPECT_EQ(custom[0], 16);
  EXPECT_FALSE(resources.find("_IID_X", 1, rt::LANG_NEUTRAL)) << "languages are told apart";
}

// Cut short anywhere or spoiled byte by byte: read or refused, never read past.
TEST(WindowsFormats, DamagedImagesAreReadOrRefusedWithinTheirBytes) {
  const auto whole = bytes_of(data / "resources.dll");
  ASSERT_GT(whole.size(), 1024u);
  int refused = 0;
  const auto try_read = [&](const std::vector<std::uint8_t>& image, bool mapped) {
    try {
      const auto directory = rt::ResourceDirectory::from_pe(image, mapped, "damaged");
      for (const auto& entry : directory.entries()) {
        EXPECT_GE(entry.data.data(), image.data());
        EXPECT_LE(entry.data.data() + entry.data.size(), image.data() + image.size());
      }
    } catch (const host::Error&) {
      ++refused;
    }
  };
  for (std::size_t n = 0; n < whole.size(); n += 13)
    for (bool mapped : {false, true}) try_read({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)}, mapped);
  EXPECT_GT(refused, 0);
  auto spoiled = whole;
  for (std::size_t at = 0; at < spoiled.size(); ++at)
    for (std::uint8_t bad : {0x00, 0xFF}) {
      const auto good = std::exchange(spoiled[at], bad);
      try_read(spoiled, false);
      spoiled[at] = good;
    }
}

TEST(WindowsFormats, TypeLibraryCompiledByWidl) {
  namespace ids = server::registration;
  const auto library = rt::read_type_library(bytes_of(data / "TOLVIS_R110e0101.tlb"), "test");
  EXPECT_EQ(library.name, "TOLVIS_R110e0101");
  EXPECT_EQ(library.id, ids::library_id);
  EXPECT_EQ(library.major_version, 1);
  EXPECT_EQ(library.minor_version, 0);
  EXPECT_EQ(library.locale, 0x0409u);
  EXPECT_EQ(library.system, rt::SysKind::win32);
  ASSERT_EQ(library.references.size(), 1u);
  EXPECT_EQ(library.references[0].file, "stdole2.tlb");
  std::vector<std::string> names;
  for (const auto& type : library.types) names.push_back(type.name);
  EXPECT_EQ(names, (std::vector<std::string>{"_KernelInformation", "KernelInformation", "IKernelInformation",
                                             "_DDDataModel", "DDDataModel", "IDDDataModel"}));
  const auto& model = library.types[4];
  EXPECT_EQ(model.kind, rt::TypeKind::coclass);
  EXPECT_EQ(model.id, ids::CLSID_DDDataModel);
  ASSERT_EQ(model.implements.size(), 2u);
  EXPECT_EQ(model.implements[0].name, "_DDDataModel");
  EXPECT_EQ(model.implements[0].flags, rt::IMPLTYPEFLAG_FDEFAULT);
  EXPECT_EQ(library.types[3].flags & rt::TYPEFLAG_FDUAL, rt::TYPEFLAG_FDUAL);

  // Every shorter file is refused or read without reading past its end.
  const auto whole = bytes_of(data / "TOLVIS_R110e0101.tlb");
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    try {
      (void)rt::read_type_library(cut, "cut");
    } catch (const host::Error&) {
    }
  }
}

}  // namespace
