// KernelInformation's constant answers, asked of the class linked in. What
// depends on the loaded server file (folder, icons) is asked of the server
// object in server_object_test.cpp.
#include "server/kernel_information.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <climits>

namespace {

server::KernelInformation info;

TEST(KernelInformation, IdentityConstants) {
  EXPECT_EQ(info.DeviceName(), "Tensivo M / KRx 4x / V1.0 ... 1.2");
  EXPECT_EQ(info.DeviceDescription(), "Pressure (Absolute/Relative)");
  EXPECT_EQ(info.ManufacturerName(), "Orvatek");
  EXPECT_EQ(info.ServerName(), "TOLVIS_R110e0101.dll");
  EXPECT_EQ(info.GetLocalVersion(), " 1.4.188.39");
  EXPECT_EQ(info.GetLocalVersion().size(), 11u) << "the leading blank is part of the version";
}

TEST(KernelInformation, StdMenuEntryNamesTheMenuOfEachStandardCommand) {
  const struct {
    std::int32_t menu_id;
    const char* menu;
  } cases[] = {
      {1, "UPLOAD_MENU_DTM"},
      {2, "menu_Print_Offline"},
      {3, "menu_Print_Online"},
      {4, "menuObserveTrend"},
      {5, "menuObserveTrend"},       // the same menu as 4
      {6, "__NDQ__status_display"},  // a name no registered menu has
      {7, ""},
      {8, ""},
      {9, ""},
      {10, ""},
      {11, "menu_Simulation"},
      {12, "__NDQ__connection_menu"},
      {0, ""},
      {13, ""},
      {-1, ""},
      {-4, ""},
      {INT_MIN, ""},
      {INT_MAX, ""},
      {0x10004, ""},  // 4 in the low half is not 4
  };
  for (const auto& c : cases) EXPECT_EQ(info.StdMenuEntry(c.menu_id), c.menu) << "MenuId " << c.menu_id;
}

TEST(KernelInformation, NoExtendedMenuEntries) {
  for (std::int32_t index : {INT_MIN, -1, 0, 1, 12, INT_MAX}) {
    EXPECT_EQ(info.ExtMenuEntry(index), "") << "Index " << index;

    std::int32_t application_id = 4711;
    std::string name = "caller's name", description = "caller's description";
    info.GetExtMenuDescription(index, application_id, name, description);
    EXPECT_EQ(application_id, 4711);
    EXPECT_EQ(name, "caller's name");
    EXPECT_EQ(description, "caller's description");
  }
}

TEST(KernelInformation, HelpFileIsEmptyNotTheFolderWithASeparator) {
  EXPECT_EQ(info.ExternalHelpFile(), "");
  // Were there a help-file name, it would be joined to the folder by one separator.
  EXPECT_EQ(server::help_file_path("/opt/tolvis", ""), "");
  // (the system's separator: a backslash on Windows)
  EXPECT_EQ(server::help_file_path("/opt/tolvis", "tensivo.chm"),
            std::string("/opt/tolvis") + static_cast<char>(std::filesystem::path::preferred_separator) + "tensivo.chm");
}

}  // namespace
