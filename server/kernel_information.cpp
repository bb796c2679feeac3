#include "server/kernel_information.h"

#include <filesystem>

#include "server/identity.h"

#include "platform/runtime/module.h"
#include "platform/runtime/picture.h"

namespace server {

namespace {

using identity::device_description;
using identity::device_name;
using identity::local_version;
using identity::manufacturer_name;
constexpr std::string_view server_file_name = identity::file_name;
constexpr std::string_view help_file_name = "";

// The menus that the host's standard menu commands open, by command id.
struct StandardMenu {
  std::int32_t menu_id;
  std::string_view menu;
};
constexpr StandardMenu standard_menus[] = {
    {1, "UPLOAD_MENU_DTM"},
    {2, "menu_Print_Offline"},
    {3, "menu_Print_Online"},
    {4, "menuObserveTrend"},
    {5, "menuObserveTrend"},
    {6, "__NDQ__status_display"},  // no menu has this name: the host's request for it finds no builder
    {7, ""},
    {8, ""},
    {9, ""},
    {10, ""},
    {11, "menu_Simulation"},
    {12, "__NDQ__connection_menu"},
};

// An address inside this server, to find the loaded file that holds it.
constexpr char inside_this_server = 0;

host::Ptr<host::IPicture> icon(std::uint16_t group) {
  return platform::runtime::picture_from_icon(platform::runtime::module_resources(&inside_this_server), group, 0x0409);
}

}  // namespace

std::string help_file_path(const std::string& server_folder, std::string_view help_file_name) {
  if (help_file_name.empty()) return {};
  return server_folder + static_cast<char>(std::filesystem::path::preferred_separator) + std::string(help_file_name);
}

std::string KernelInformation::DeviceName() { return std::string(device_name); }
std::string KernelInformation::DeviceDescription() { return std::string(device_description); }
std::string KernelInformation::ManufacturerName() { return std::string(manufacturer_name); }
std::string KernelInformation::ServerName() { return std::string(server_file_name); }

// Asked anew each time: the answer is wherever this file was loaded from.
std::string KernelInformation::ServerPath() { return platform::runtime::module_folder(&inside_this_server); }

host::Ptr<host::IPicture> KernelInformation::DeviceIcon() { return icon(device_icon_group); }
host::Ptr<host::IPicture> KernelInformation::ManufacturerIcon() { return icon(manufacturer_icon_group); }

std::string KernelInformation::GetLocalVersion() { return std::string(local_version); }

std::string KernelInformation::ExternalHelpFile() { return help_file_path(ServerPath(), help_file_name); }

// First match in table order; ids outside the table name no menu.
std::string KernelInformation::StdMenuEntry(std::int32_t MenuId) {
  for (const auto& entry : standard_menus)
    if (entry.menu_id == MenuId) return std::string(entry.menu);
  return {};
}

// The server offers no extended menu entries.
std::string KernelInformation::ExtMenuEntry(std::int32_t) { return {}; }

// No extended menu entries to describe: the outputs keep what the caller put in.
void KernelInformation::GetExtMenuDescription(std::int32_t, std::int32_t&, std::string&, std::string&) {}

}  // namespace server
