// KernelInformation: who this server is, for the host.
//
// The device it describes, its maker, the server file's name, folder and
// version, two icons, the help file, and the menus that the host's standard
// menu commands open. Every answer is a constant or follows from where the
// server file lies; the class holds no data.
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"

namespace server {

class KernelInformation : public virtual host::IKernelInformation {
 public:
  std::string DeviceName() override;
  std::string DeviceDescription() override;
  std::string ManufacturerName() override;
  std::string ServerName() override;
  std::string ServerPath() override;
  host::Ptr<host::IPicture> DeviceIcon() override;
  host::Ptr<host::IPicture> ManufacturerIcon() override;
  std::string GetLocalVersion() override;
  std::string ExternalHelpFile() override;
  std::string StdMenuEntry(std::int32_t MenuId) override;
  std::string ExtMenuEntry(std::int32_t Index) override;
  void GetExtMenuDescription(std::int32_t Index, std::int32_t& ApplicationID, std::string& Name,
                             std::string& Description) override;
};

// The help file's path: the server folder, one separator and the file name;
// no path at all when there is no help-file name.
std::string help_file_path(const std::string& server_folder, std::string_view help_file_name);

// The icon resource groups of the server file.
inline constexpr std::uint16_t manufacturer_icon_group = 100;
inline constexpr std::uint16_t device_icon_group = 101;

}  // namespace server
