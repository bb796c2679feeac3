#include "protocol/identity.h"

#include <cstdio>

#include "protocol/manufacturers.h"
#include "protocol/status.h"

namespace protocol {

namespace {

constexpr std::uint8_t expansion_code = 254;

std::string hex(std::uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, static_cast<unsigned>(value));
  return buffer;
}

std::uint16_t big16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}

}  // namespace

std::size_t identity_bytes(std::uint8_t universal_revision) {
  if (universal_revision <= 5) return 12;
  if (universal_revision == 6) return 17;
  return 22;
}

DeviceIdentity decode_identity(std::span<const std::uint8_t> reply_data) {
  if (reply_data.size() < 2)
    throw IdentityError("command 0 reply without its two status bytes (it has " + std::to_string(reply_data.size()) +
                        (reply_data.size() == 1 ? " byte)" : " bytes)"));
  if (reply_data[0] & comm_error::flag)
    throw IdentityError("command 0 reply reports a communication error (status " + hex(reply_data[0], 2) +
                        "), no identity");
  if (reply_data[0] != response_code::success)
    throw IdentityError("command 0 reply with response code " + std::to_string(reply_data[0]) + ", no identity");
  const auto d = reply_data.subspan(2);
  // Byte 4 names the revision; the bytes every revision shares come first.
  if (d.size() < identity_bytes(0))
    throw IdentityError("command 0 reply of " + std::to_string(d.size()) +
                        " data bytes after the status; an identity has at least " + std::to_string(identity_bytes(0)));
  if (d[0] != expansion_code)
    throw IdentityError("command 0 reply starts with " + std::to_string(d[0]) + ", not the expansion code 254");
  DeviceIdentity id;
  id.universal_revision = d[4];
  const auto needed = identity_bytes(id.universal_revision);
  if (d.size() < needed)
    throw IdentityError("command 0 reply of universal revision " + std::to_string(id.universal_revision) + " has " +
                        std::to_string(d.size()) + " data bytes after the status where its layout has " +
                        std::to_string(needed));
  id.request_preambles = d[3];
  id.device_revision = d[5];
  id.software_revision = d[6];
  id.hardware_revision = static_cast<std::uint8_t>(d[7] >> 3);
  id.physical_signaling = static_cast<std::uint8_t>(d[7] & 0x07);
  id.flags = d[8];
  id.device_id = static_cast<std::uint32_t>(d[9] << 16 | d[10] << 8 | d[11]);
  id.expanded_device_type = big16(d, 1);
  if (id.universal_revision >= 7) {
    id.device_type = id.expanded_device_type;
    id.manufacturer = big16(d, 17);
    id.private_label_distributor = big16(d, 19);
    id.device_profile = d[21];
  } else {
    id.manufacturer = d[1];
    id.device_type = d[2];
  }
  if (id.universal_revision >= 6) {
    id.response_preambles = d[12];
    id.max_device_variables = d[13];
    id.config_change_counter = big16(d, 14);
    id.extended_status = d[16];
  }
  return id;
}

Address DeviceIdentity::long_address(bool primary_master) const {
  // Address keeps the two bytes apart; its encoder sends the low 6 bits of
  // the first, so the address carries 14 bits of the expanded device type.
  return Address::of_device(static_cast<std::uint8_t>(expanded_device_type >> 8),
                            static_cast<std::uint8_t>(expanded_device_type & 0xFF), device_id & 0xFFFFFF,
                            primary_master);
}

std::string DeviceIdentity::text() const {
  return manufacturer_text(manufacturer) + ", device type " + hex(device_type, universal_revision >= 7 ? 4 : 2) +
         ", device revision " + std::to_string(device_revision) + ", universal revision " +
         std::to_string(universal_revision) + ", device id " + hex(device_id, 6);
}

}  // namespace protocol
