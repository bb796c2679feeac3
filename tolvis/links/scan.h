// Finding devices on a link: each polling address asked for its identity
// (command 0), and what answers asked for its tag (command 13).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/frame.h"
#include "protocol/transport.h"

namespace tolvis::links {

// What command 0 tells of a device.
struct DeviceIdentity {
  std::uint16_t manufacturer = 0;
  std::uint16_t device_type = 0;  // expanded (16 bits) for universal revision 7 on
  std::uint8_t device_revision = 0;
  std::uint8_t universal_revision = 0;
  std::uint8_t preambles = 0;  // that the device needs in a request
  std::uint32_t device_id = 0;
  // The address the device answers at from now on.
  protocol::Address unique_address() const;
};
// The identity in a command-0 response's data (status bytes first); none
// when the data are too short or carry an error.
std::optional<DeviceIdentity> identity_of(const protocol::Frame& reply);

// The device a server describes: manufacturer, device type and device
// revision, as its file name carries them (..._R<mm><tt><rr><dd>, in hex:
// TOLVIS_R110e0101 describes 17, 14, revision 1).
struct DescribedDevice {
  std::uint16_t manufacturer = 0;
  std::uint16_t device_type = 0;
  std::uint8_t device_revision = 0;
};
std::optional<DescribedDevice> described_by(std::string_view server_name);
bool describes(const DescribedDevice& described, const DeviceIdentity& device);
// "Orvatek (17), device type 14, revision 1"
std::string identity_text(std::uint16_t manufacturer, std::uint16_t device_type, std::uint8_t revision);

struct ScanEntry {
  std::uint8_t polling_address = 0;
  DeviceIdentity identity;
  std::optional<std::string> tag;  // none when command 13 got no usable answer
};

// Asks polling addresses `first` to `last` in turn, each up to 1 + `retries`
// times. A link failure (LinkError) ends the scan and is thrown.
std::vector<ScanEntry> scan(protocol::Transport& link, std::uint8_t first, std::uint8_t last, int retries = 1,
                            std::size_t preambles = protocol::default_preambles);

}  // namespace tolvis::links
